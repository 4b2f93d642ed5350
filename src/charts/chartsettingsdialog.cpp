#include "charts/chartsettingsdialog.h"

#include "charts/chartlayoutfile.h"

#include <QColorDialog>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const char *const MainEntrySuffix = " (主圖)";

// Kind-list entries in kind order without PaneKind::None.
PaneKind kindOfEntry(int entry) { return PaneKind(entry + 1); }
} // namespace

QStringList ChartSettingsDialog::rowNames(int entry)
{
    switch (kindOfEntry(entry)) {
    case PaneKind::Candles: return {QStringLiteral("均線1"), QStringLiteral("均線2"), QStringLiteral("均線3")};
    case PaneKind::Volume: return {QStringLiteral("VolumeAvg")};
    case PaneKind::KD: return {QStringLiteral("K"), QStringLiteral("D")};
    case PaneKind::MACD: return {QStringLiteral("MACD1"), QStringLiteral("MACD2"), QStringLiteral("MACD3")};
    case PaneKind::RSI: return {QStringLiteral("RSI1"), QStringLiteral("RSI2")};
    case PaneKind::BIAS: return {QStringLiteral("BIAS1"), QStringLiteral("BIAS2")};
    case PaneKind::WMS: return {QStringLiteral("WMS")};
    case PaneKind::DMI: return {QStringLiteral("DI+"), QStringLiteral("DI-"), QStringLiteral("ADX")};
    case PaneKind::None: break;
    }
    return {};
}

ChartSettingsDialog::ChartSettingsDialog(const QString &dataFolder, QWidget *parent)
    : QDialog(parent), m_folder(dataFolder)
{
    setWindowTitle(QStringLiteral("參數設定"));
    setModal(true);

    m_kindList = new QListWidget(this);
    m_kindList->setObjectName(QStringLiteral("paneKindList"));
    for (int k = int(PaneKind::Candles); k < PaneKindCount; ++k) {
        QString name = paneKindName(PaneKind(k));
        if (PaneKind(k) == PaneKind::Candles)
            name += QString::fromUtf8(MainEntrySuffix);
        m_kindList->addItem(name);
    }
    m_subChartList = new QListWidget(this);
    m_subChartList->setObjectName(QStringLiteral("subChartList"));
    m_addButton = new QPushButton(QStringLiteral("加入>>"), this);
    m_addButton->setObjectName(QStringLiteral("addSubChartButton"));
    m_removeButton = new QPushButton(QStringLiteral("<<移除"), this);
    m_removeButton->setObjectName(QStringLiteral("removeSubChartButton"));
    m_clearButton = new QPushButton(QStringLiteral("全刪"), this);
    m_clearButton->setObjectName(QStringLiteral("clearSubChartsButton"));
    m_okButton = new QPushButton(QStringLiteral("確定"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_fontSizeSpin = new QSpinBox(this);
    m_fontSizeSpin->setObjectName(QStringLiteral("fontSizeSpin"));
    m_fontSizeSpin->setRange(MinTitleFontSize, MaxTitleFontSize);
    m_fontSizeSpin->setValue(9);

    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int r = 0; r < 3; ++r) {
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        m_rowNames[r] = new QLabel(row);
        m_rowNames[r]->setMinimumWidth(70);
        auto *period = new QLabel(QStringLiteral("週期"), row);
        row->setObjectName(QStringLiteral("lineRow%1").arg(r + 1));
        m_edits[r] = new QLineEdit(row);
        m_edits[r]->setObjectName(QStringLiteral("periodEdit%1").arg(r + 1));
        m_edits[r]->setValidator(digits);
        m_edits[r]->setFixedWidth(50);
        m_edits[r]->installEventFilter(this);
        m_swatches[r] = new QPushButton(row);
        m_swatches[r]->setObjectName(QStringLiteral("colourSwatch%1").arg(r + 1));
        m_swatches[r]->setFixedSize(40, 20);
        m_swatches[r]->setFlat(true);
        m_swatches[r]->setAutoFillBackground(true);
        h->addWidget(m_rowNames[r]);
        h->addWidget(period);
        h->addWidget(m_edits[r]);
        h->addWidget(m_swatches[r]);
        h->addStretch(1);
        m_rows[r] = row;
        connect(m_swatches[r], &QPushButton::clicked, this, [this, r] { swatchClicked(r); });
    }

    auto *grid = new QGridLayout(this);
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    mid->addWidget(m_addButton);
    mid->addWidget(m_removeButton);
    mid->addWidget(m_clearButton);
    mid->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("副圖"), this));
    right->addWidget(m_subChartList);
    grid->addWidget(m_kindList, 0, 0);
    grid->addLayout(mid, 0, 1);
    grid->addLayout(right, 0, 2);
    auto *rows = new QVBoxLayout;
    for (QWidget *w : m_rows)
        rows->addWidget(w);
    grid->addLayout(rows, 1, 0, 1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("字型大小"), this));
    bottom->addWidget(m_fontSizeSpin);
    bottom->addStretch(1);
    bottom->addWidget(m_okButton);
    bottom->addWidget(m_cancelButton);
    grid->addLayout(bottom, 2, 0, 1, 3);
    setFixedSize(sizeHint());

    pickColor = [this](const QColor &c) { return QColorDialog::getColor(c, this); };
    showMessage = [this](const QString &text) { QMessageBox::information(this, QStringLiteral("訊息"), text); };

    connect(m_kindList, &QListWidget::currentRowChanged, this, [this] { fillRows(); });
    connect(m_addButton, &QPushButton::clicked, this, &ChartSettingsDialog::addSelected);
    connect(m_removeButton, &QPushButton::clicked, this, &ChartSettingsDialog::removeSelected);
    connect(m_clearButton, &QPushButton::clicked, this, &ChartSettingsDialog::clearSubCharts);
    connect(m_okButton, &QPushButton::clicked, this, &ChartSettingsDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    const ChartLayout layout = readChartLayoutFile(QDir(m_folder).filePath(QString::fromLatin1(ChartLayoutFileName)));
    for (const QString &k : layout.kinds)
        m_subChartList->addItem(k);
    if (const std::optional<int> fs = layout.fontSize())
        m_fontSizeSpin->setValue(*fs);
    m_kindList->setCurrentRow(0);
}

void ChartSettingsDialog::prepare(LineSettingList *shared)
{
    m_shared = shared;
    m_work = shared ? *shared : LineSettingList();
    fillRows();
}

bool ChartSettingsDialog::openModal(LineSettingList *shared)
{
    prepare(shared);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    return exec() == QDialog::Accepted;
}

void ChartSettingsDialog::setSwatch(int row, const QColor &c)
{
    m_swatches[row]->setProperty("swatchColor", c);
    m_swatches[row]->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;").arg(c.name()));
}

QColor ChartSettingsDialog::swatch(int row) const { return m_swatches[row]->property("swatchColor").value<QColor>(); }

void ChartSettingsDialog::fillRows()
{
    m_filling = true;
    const QStringList names = rowNames(m_kindList->currentRow());
    for (int r = 0; r < 3; ++r) {
        const bool on = r < names.size();
        m_rows[r]->setVisible(on);
        if (!on)
            continue;
        m_rowNames[r]->setText(names[r]);
        const LineSetting *s = findLineSetting(m_work, names[r]);
        m_edits[r]->setText(s ? QString::number(s->period) : QString());
        setSwatch(r, s ? s->color : QColor(Qt::black));
    }
    m_filling = false;
}

void ChartSettingsDialog::writeBack()
{
    if (m_filling)
        return;
    const QStringList names = rowNames(m_kindList->currentRow());
    for (int r = 0; r < names.size() && r < 3; ++r) {
        for (LineSetting &s : m_work) {
            if (s.name != names[r])
                continue;
            bool ok = false;
            const int period = m_edits[r]->text().trimmed().toInt(&ok);
            // A blank edit is not written back.
            if (ok)
                s.period = period;
            s.color = swatch(r);
        }
    }
}

bool ChartSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        for (QLineEdit *e : m_edits) {
            if (watched == e && !e->text().trimmed().isEmpty())
                writeBack();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChartSettingsDialog::swatchClicked(int row)
{
    const QColor c = pickColor ? pickColor(swatch(row)) : QColor();
    if (!c.isValid())
        return;
    setSwatch(row, c);
    writeBack();
}

void ChartSettingsDialog::addSelected()
{
    const int entry = m_kindList->currentRow();
    if (entry <= 0)
        return; // the main chart is not a sub-chart
    const QString name = paneKindName(kindOfEntry(entry));
    if (m_subChartList->count() >= 2) {
        if (showMessage)
            showMessage(QStringLiteral("副圖只能有兩個"));
        return;
    }
    if (m_subChartList->count() == 1 && m_subChartList->item(0)->text() == name)
        return;
    m_subChartList->addItem(name);
}

void ChartSettingsDialog::removeSelected()
{
    const int row = m_subChartList->currentRow();
    if (row >= 0)
        delete m_subChartList->takeItem(row);
}

void ChartSettingsDialog::clearSubCharts() { m_subChartList->clear(); }

void ChartSettingsDialog::confirm()
{
    QStringList kinds;
    for (int i = 0; i < m_subChartList->count(); ++i)
        kinds << m_subChartList->item(i)->text();
    m_chart1 = kinds.size() > 0 ? paneKindFromName(kinds[0]) : PaneKind::None;
    m_chart2 = kinds.size() > 1 ? paneKindFromName(kinds[1]) : PaneKind::None;
    m_fontSize = m_fontSizeSpin->value();
    if (m_shared)
        *m_shared = m_work;
    const QDir dir(m_folder);
    dir.mkpath(QStringLiteral("."));
    if (m_shared)
        writeLineSettingsFile(dir.filePath(QString::fromLatin1(LineDataFileName)), *m_shared);
    writeChartLayoutFile(dir.filePath(QString::fromLatin1(ChartLayoutFileName)), kinds, m_fontSize);
    accept();
}
