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

// ListBox1 entries in kind order without ktNone.
PaneKind kindOfEntry(int entry) { return PaneKind(entry + 1); }
} // namespace

QStringList ChartSettingsDialog::rowNames(int entry)
{
    switch (kindOfEntry(entry)) {
    case ktKLine: return {QStringLiteral("均線1"), QStringLiteral("均線2"), QStringLiteral("均線3")};
    case ktVolume: return {QStringLiteral("VolumeAvg")};
    case ktKD: return {QStringLiteral("K"), QStringLiteral("D")};
    case ktMACD: return {QStringLiteral("MACD1"), QStringLiteral("MACD2"), QStringLiteral("MACD3")};
    case ktRSI: return {QStringLiteral("RSI1"), QStringLiteral("RSI2")};
    case ktBIAS: return {QStringLiteral("BIAS1"), QStringLiteral("BIAS2")};
    case ktWMS: return {QStringLiteral("WMS")};
    case ktDMI: return {QStringLiteral("DI+"), QStringLiteral("DI-"), QStringLiteral("ADX")};
    case ktNone: break;
    }
    return {};
}

ChartSettingsDialog::ChartSettingsDialog(const QString &dataFolder, QWidget *parent)
    : QDialog(parent), m_folder(dataFolder)
{
    setWindowTitle(QStringLiteral("參數設定"));
    setModal(true);

    ListBox1 = new QListWidget(this);
    for (int k = ktKLine; k < KChartTypeCount; ++k) {
        QString name = kChartTypeName(PaneKind(k));
        if (k == ktKLine)
            name += QString::fromUtf8(MainEntrySuffix);
        ListBox1->addItem(name);
    }
    ListBox2 = new QListWidget(this);
    Button1 = new QPushButton(QStringLiteral("加入>>"), this);
    Button2 = new QPushButton(QStringLiteral("<<移除"), this);
    Button3 = new QPushButton(QStringLiteral("全刪"), this);
    Button4 = new QPushButton(QStringLiteral("確定"), this);
    Button5 = new QPushButton(QStringLiteral("取消"), this);
    FontSizeEdt = new QSpinBox(this);
    FontSizeEdt->setRange(MinTitleFontSize, MaxTitleFontSize);
    FontSizeEdt->setValue(9);

    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int r = 0; r < 3; ++r) {
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        m_rowNames[r] = new QLabel(row);
        m_rowNames[r]->setMinimumWidth(70);
        auto *period = new QLabel(QStringLiteral("週期"), row);
        m_edits[r] = new QLineEdit(row);
        m_edits[r]->setValidator(digits);
        m_edits[r]->setFixedWidth(50);
        m_edits[r]->installEventFilter(this);
        m_swatches[r] = new QPushButton(row);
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
    Panel2 = m_rows[0];
    Panel4 = m_rows[1];
    Panel6 = m_rows[2];
    Edit1 = m_edits[0];
    Edit2 = m_edits[1];
    Edit3 = m_edits[2];
    Panel3 = m_swatches[0];
    Panel5 = m_swatches[1];
    Panel7 = m_swatches[2];

    auto *grid = new QGridLayout(this);
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    mid->addWidget(Button1);
    mid->addWidget(Button2);
    mid->addWidget(Button3);
    mid->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("副圖"), this));
    right->addWidget(ListBox2);
    grid->addWidget(ListBox1, 0, 0);
    grid->addLayout(mid, 0, 1);
    grid->addLayout(right, 0, 2);
    auto *rows = new QVBoxLayout;
    for (QWidget *w : m_rows)
        rows->addWidget(w);
    grid->addLayout(rows, 1, 0, 1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("字型大小"), this));
    bottom->addWidget(FontSizeEdt);
    bottom->addStretch(1);
    bottom->addWidget(Button4);
    bottom->addWidget(Button5);
    grid->addLayout(bottom, 2, 0, 1, 3);
    setFixedSize(sizeHint());

    pickColor = [this](const QColor &c) { return QColorDialog::getColor(c, this); };
    showMessage = [this](const QString &text) { QMessageBox::information(this, QStringLiteral("訊息"), text); };

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { fillRows(); });
    connect(Button1, &QPushButton::clicked, this, &ChartSettingsDialog::addSelected);
    connect(Button2, &QPushButton::clicked, this, &ChartSettingsDialog::removeSelected);
    connect(Button3, &QPushButton::clicked, this, &ChartSettingsDialog::clearSubCharts);
    connect(Button4, &QPushButton::clicked, this, &ChartSettingsDialog::confirm);
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);

    const ChartLayout layout = readChartLayoutFile(QDir(m_folder).filePath(QString::fromLatin1(ChartLayoutFileName)));
    for (const QString &k : layout.kinds)
        ListBox2->addItem(k);
    if (const std::optional<int> fs = layout.fontSize())
        FontSizeEdt->setValue(*fs);
    ListBox1->setCurrentRow(0);
}

void ChartSettingsDialog::prepare(LineSettingList *shared)
{
    m_shared = shared;
    m_work = shared ? *shared : LineSettingList();
    fillRows();
}

bool ChartSettingsDialog::Open(LineSettingList *shared)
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
    const QStringList names = rowNames(ListBox1->currentRow());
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
    const QStringList names = rowNames(ListBox1->currentRow());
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
    const int entry = ListBox1->currentRow();
    if (entry <= 0)
        return; // the main chart is not a sub-chart
    const QString name = kChartTypeName(kindOfEntry(entry));
    if (ListBox2->count() >= 2) {
        if (showMessage)
            showMessage(QStringLiteral("副圖只能有兩個"));
        return;
    }
    if (ListBox2->count() == 1 && ListBox2->item(0)->text() == name)
        return;
    ListBox2->addItem(name);
}

void ChartSettingsDialog::removeSelected()
{
    const int row = ListBox2->currentRow();
    if (row >= 0)
        delete ListBox2->takeItem(row);
}

void ChartSettingsDialog::clearSubCharts() { ListBox2->clear(); }

void ChartSettingsDialog::confirm()
{
    QStringList kinds;
    for (int i = 0; i < ListBox2->count(); ++i)
        kinds << ListBox2->item(i)->text();
    m_chart1 = kinds.size() > 0 ? kChartTypeFromName(kinds[0]) : ktNone;
    m_chart2 = kinds.size() > 1 ? kChartTypeFromName(kinds[1]) : ktNone;
    m_fontSize = FontSizeEdt->value();
    if (m_shared)
        *m_shared = m_work;
    const QDir dir(m_folder);
    dir.mkpath(QStringLiteral("."));
    if (m_shared)
        writeLineSettingsFile(dir.filePath(QString::fromLatin1(LineDataFileName)), *m_shared);
    writeChartLayoutFile(dir.filePath(QString::fromLatin1(ChartLayoutFileName)), kinds, m_fontSize);
    accept();
}
