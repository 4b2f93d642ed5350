#include "charts/technicalchartview.h"

#include "charts/chartlayoutfile.h"
#include "charts/recordconvert.h"
#include "charts/tickmerge.h"
#include "charts/chartsettingsdialog.h"

#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int BarHeight = 22;
constexpr int DefaultPageSize = 90;
constexpr int MinPageSize = 20;
constexpr int MaxPageSize = 250;
constexpr int PageStep = 10;

QString trimmedId(const QString &id) { return id.trimmed(); }
} // namespace

namespace combinechart {

// ---------------------------------------------------------------- tool bar

TTopPanel::TTopPanel(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(BarHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setFixedWidth(100);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setFixedWidth(80);
    for (int i = 0; i < TimeTypeCount; ++i)
        ComboBox2->addItem(timeTypeName(BarPeriod(i)));
    auto button = [this, layout](const QString &text, int width) {
        auto *b = new QPushButton(text, this);
        b->setFixedWidth(width);
        b->setFixedHeight(BarHeight);
        layout->addWidget(b);
        return b;
    };
    layout->addWidget(ComboBox1);
    layout->addWidget(ComboBox2);
    Button1 = button(QStringLiteral("畫線"), 50);
    Button2 = button(QStringLiteral("清除"), 50);
    Button3 = button(QStringLiteral("放大"), 50);
    Button4 = button(QStringLiteral("縮小"), 50);
    Button5 = button(QStringLiteral("參數設定"), 80);
    CheckBox1 = new QCheckBox(QStringLiteral("更新連動"), this);
    CheckBox1->setChecked(true);
    CheckBox1->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    layout->addSpacing(4);
    layout->addWidget(CheckBox1);
    layout->addStretch(1);

    connect(ComboBox1, &QComboBox::activated, this, &TTopPanel::productChosen);
    connect(ComboBox2, &QComboBox::activated, this, &TTopPanel::periodChosen);
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit onDrawLine();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit onClearLine();
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit onResizeChart(true);
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit onResizeChart(false);
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        if (allowed())
            openSettings();
    });
}

TTopPanel::~TTopPanel() = default;

bool TTopPanel::followUpdates() const { return CheckBox1->isChecked(); }

void TTopPanel::setSTKProductsList(const Store<ProductMasterRecord> *master)
{
    m_products.clear();
    ComboBox1->clear();
    if (master) {
        const int n = master->count();
        m_products.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const ProductMasterRecord r = master->at(i);
            m_products.push_back({r.productId(), r.productName()});
            ComboBox1->addItem(r.productName());
        }
    }
    ComboBox2->clear();
    for (int i = 0; i < TimeTypeCount; ++i)
        ComboBox2->addItem(timeTypeName(BarPeriod(i)));
    ComboBox1->setCurrentIndex(m_products.empty() ? -1 : 0);
    ComboBox2->setCurrentIndex(0);
    m_selId = m_products.empty() ? QString() : m_products.front().id;
    m_selTime = tt1Minute;
}

void TTopPanel::setSelSTKID(const QString &id)
{
    m_selId = id;
    for (size_t i = 0; i < m_products.size(); ++i) {
        if (trimmedId(m_products[i].id) == trimmedId(id)) {
            ComboBox1->setCurrentIndex(int(i));
            return;
        }
    }
}

void TTopPanel::setSelTimeType(BarPeriod type)
{
    m_selTime = type;
    ComboBox2->setCurrentIndex(int(type));
}

void TTopPanel::productChosen(int index)
{
    if (index < 0 || index >= int(m_products.size()))
        return;
    const QString id = m_products[size_t(index)].id;
    // Choosing the shown product again asks for nothing.
    if (trimmedId(id) != trimmedId(m_selId)) {
        m_selId = id;
        emit onChangeStock(m_selId, m_selTime);
    }
    Button1->setFocus();
}

void TTopPanel::periodChosen(int index)
{
    if (index < 0 || index >= TimeTypeCount)
        return;
    const BarPeriod t = BarPeriod(index);
    if (t != m_selTime) {
        m_selTime = t;
        emit onChangeTime(m_selId, m_selTime);
    }
    Button1->setFocus();
}

ChartSettingsDialog *TTopPanel::setupForm()
{
    // Owned by the tool bar, so it lives as long as the chart wherever the chart is shown.
    if (!m_setup)
        m_setup = new ChartSettingsDialog(m_folder, this);
    return m_setup;
}

void TTopPanel::openSettings()
{
    if (!m_lineList)
        return;
    ChartSettingsDialog *f = setupForm();
    if (f->Open(m_lineList))
        emit onShowChart(f->chart1Type(), f->chart2Type(), f->titleFontSize());
}

// ---------------------------------------------------------------- scroll bar

TBottomPanel::TBottomPanel(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(BarHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    layout->addWidget(ScrollBar);
    ScrollBar->setRange(m_pageSize - 1, m_pageSize - 1);
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) { emit onPositionChange(v); });
}

void TBottomPanel::setPageSize(int size)
{
    m_pageSize = std::max(1, size);
    const QSignalBlocker block(ScrollBar);
    ScrollBar->setMinimum(m_pageSize - 1);
    if (ScrollBar->maximum() < m_pageSize - 1)
        ScrollBar->setMaximum(m_pageSize - 1);
    ScrollBar->setPageStep(m_pageSize);
    emit onPositionChange(ScrollBar->value());
}

void TBottomPanel::setScrollCount(int n)
{
    const QSignalBlocker block(ScrollBar);
    ScrollBar->setMaximum(std::max(n - 1, m_pageSize - 1));
    ScrollBar->setMinimum(m_pageSize - 1);
}

void TBottomPanel::setPositionQuietly(int p)
{
    const QSignalBlocker block(ScrollBar);
    ScrollBar->setValue(p);
}

} // namespace combinechart

// ---------------------------------------------------------------- the combined chart

TechnicalChartView::TechnicalChartView(ProtocolStores *stores, const QString &dataFolder, QWidget *parent)
    : QWidget(parent), m_stores(stores), m_folder(dataFolder)
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/zk47");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = new combinechart::TTopPanel(this);
    TopPanel->setLineList(&m_lineList);
    TopPanel->setDataFolder(m_folder);
    BottomPanel = new combinechart::TBottomPanel(this);
    MainPanel = new QWidget(this);
    layout->addWidget(TopPanel);
    layout->addWidget(MainPanel, 1);
    layout->addWidget(BottomPanel);

    connect(TopPanel, &combinechart::TTopPanel::onDrawLine, this,
            [this] { KChart1->setDrawLineEnable(!KChart1->drawLineEnable()); });
    connect(TopPanel, &combinechart::TTopPanel::onClearLine, this, [this] { KChart1->clearDrawLines(); });
    connect(TopPanel, &combinechart::TTopPanel::onResizeChart, this, [this](bool zoomIn) {
        if (zoomIn && m_pageSize > MinPageSize)
            setPageSize(m_pageSize - PageStep);
        else if (!zoomIn && m_pageSize < MaxPageSize)
            setPageSize(m_pageSize + PageStep);
    });
    connect(TopPanel, &combinechart::TTopPanel::onChangeStock, this, &TechnicalChartView::periodOrProductChanged);
    connect(TopPanel, &combinechart::TTopPanel::onChangeTime, this, &TechnicalChartView::periodOrProductChanged);
    connect(TopPanel, &combinechart::TTopPanel::onShowChart, this, &TechnicalChartView::showChart);
    connect(BottomPanel, &combinechart::TBottomPanel::onPositionChange, this, &TechnicalChartView::windowMove);

    KChart1 = new ChartPane(MainPanel);
    KChart2 = new ChartPane(MainPanel);
    KChart3 = new ChartPane(MainPanel);
    MainPanel->installEventFilter(this);
    for (int i = 0; i < 3; ++i) {
        ChartPane *p = pane(i);
        p->setAttribute(Qt::WA_OpaquePaintEvent);
        p->setTimeAxisVisible(i == 0);
        p->setDataList(&m_bars);
        connect(p, &ChartPane::onCursorChange, this,
                [this](const ChartCursor *sender, int, int, double xValue, double) { syncCursor(sender, xValue); });
    }
    KChart1->setKChartType(ktKLine);

    const ChartLayout layoutFile = readChartLayoutFile(layoutFilePath());
    m_options = layoutFile.options;
    m_divisor = 3 + int(layoutFile.kinds.size());
    for (int i = 1; i < 3; ++i) {
        const PaneKind k = layoutFile.kind(i - 1);
        pane(i)->setKChartType(k);
        pane(i)->setVisible(k != ktNone);
    }
    if (const std::optional<LineSettingList> lines = readLineSettingsFile(linesFilePath()))
        m_lineList = *lines;
    for (int i = 0; i < 3; ++i) {
        pane(i)->setPageSize(m_pageSize);
        if (!m_lineList.empty())
            applyLineSettings(pane(i));
    }
    if (!m_options.isEmpty()) {
        if (const std::optional<int> fs = layoutFile.fontSize()) {
            for (int i = 0; i < 3; ++i)
                pane(i)->setTitleFontSize(*fs);
        }
    }
    relayout();
}

QString TechnicalChartView::linesFilePath() const { return QDir(m_folder).filePath(QString::fromLatin1(LineDataFileName)); }
QString TechnicalChartView::layoutFilePath() const { return QDir(m_folder).filePath(QString::fromLatin1(ChartLayoutFileName)); }

void TechnicalChartView::setTradingConnectedCheck(std::function<bool()> check) { TopPanel->setActionsAllowed(std::move(check)); }

bool TechnicalChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MainPanel && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void TechnicalChartView::relayout()
{
    const int w = MainPanel->width();
    const int h = MainPanel->height();
    const int sub = int(std::lround(double(h) / std::max(1, m_divisor)));
    int bottom = h;
    // Hidden panes give their room to the candlesticks.
    for (ChartPane *p : {KChart3, KChart2}) {
        if (p->isHidden())
            continue;
        p->setGeometry(0, bottom - sub, w, sub);
        bottom -= sub;
    }
    KChart1->setGeometry(0, 0, w, std::max(0, bottom));
    for (int i = 0; i < 3; ++i) {
        if (!pane(i)->isHidden())
            pane(i)->setPageSize(m_pageSize);
    }
}

void TechnicalChartView::requestRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutPending = false;
        relayout();
    });
}

void TechnicalChartView::applyLineSettings(ChartPane *p)
{
    p->setLineList(&m_lineList);
}

void TechnicalChartView::setChartStyle(ChartStyle style)
{
    m_style = style;
    for (int i = 0; i < 3; ++i)
        pane(i)->setKChartStyle(style);
}

void TechnicalChartView::kBarsComplete()
{
    if (!m_stores)
        return;
    try {
        setBars(kBarsFromStore(m_stores->kBars));
    } catch (...) {
        // A store that cannot be read leaves the chart as it was.
    }
}

void TechnicalChartView::setBars(std::vector<KBar> bars)
{
    try {
        m_bars = std::move(bars);
        m_barsProduct = TopPanel->selSTKID();
        m_barsTimeType = TopPanel->selTimeType();
        if (m_lineList.empty()) {
            m_lineList = defaultLineSettings(m_style);
            if (!QFile::exists(linesFilePath()))
                writeLineSettingsFile(linesFilePath(), m_lineList);
        }
        for (int i = 0; i < 3; ++i) {
            pane(i)->setDataList(&m_bars);
            pane(i)->setTimeType(m_barsTimeType);
            applyLineSettings(pane(i));
        }
        const int n = int(m_bars.size());
        m_pageSize = DefaultPageSize;
        for (int i = 0; i < 3; ++i)
            pane(i)->setPageSize(m_pageSize);
        BottomPanel->setPageSize(m_pageSize);
        BottomPanel->setScrollCount(n);
        BottomPanel->setPositionQuietly(n - 1);
        windowMove(std::max(0, n - 1));
        m_lastBar = m_bars.empty() ? KBar() : m_bars.back();
        clearTitlesIfProductChanged();
    } catch (...) {
    }
}

void TechnicalChartView::setPageSize(int size)
{
    m_pageSize = std::max(1, size);
    for (int i = 0; i < 3; ++i)
        pane(i)->setPageSize(m_pageSize);
    // Reports the position, which moves the window with the new size.
    BottomPanel->setPageSize(m_pageSize);
}

void TechnicalChartView::windowMove(int position)
{
    try {
        const int p = std::clamp(position, 0, int(m_bars.size()));
        m_rightEdge = p;
        for (int i = 0; i < 3; ++i) {
            if (i == 0 || !pane(i)->isHidden())
                pane(i)->setWindow(p, m_pageSize);
        }
    } catch (...) {
    }
}

void TechnicalChartView::liveUpdate(const KBar &bar)
{
    try {
        if (!m_bars.empty() && m_bars.back().time == bar.time)
            m_bars.back() = bar;
        m_lastBar = bar;
        const int n = int(m_bars.size());
        BottomPanel->setScrollCount(n);
        if (TopPanel->followUpdates()) {
            BottomPanel->setPositionQuietly(n);
            windowMove(n);
        } else {
            for (int i = 0; i < 3; ++i) {
                if (i == 0 || !pane(i)->isHidden())
                    pane(i)->setWindow(m_rightEdge, m_pageSize);
            }
        }
        clearTitlesIfProductChanged();
    } catch (...) {
    }
}

bool TechnicalChartView::mergeTick(const QuoteRecord &quote)
{
    // Only the product and period the bars were loaded for; a pending request's ticks wait for its reply.
    if (m_barsProduct.trimmed().isEmpty() || quote.productId().trimmed() != m_barsProduct.trimmed()
        || trimmedId(TopPanel->selSTKID()) != trimmedId(m_barsProduct))
        return false;
    const MergeResult r = mergeTickIntoBars(m_bars, m_barsTimeType, tickQuoteFromRecord(quote));
    if (r == MergeResult::Skipped)
        return false;
    liveUpdate(m_bars.back());
    return true;
}

void TechnicalChartView::clearTitlesIfProductChanged()
{
    const QString id = TopPanel->selSTKID();
    if (trimmedId(id) == trimmedId(m_titleProduct))
        return;
    for (int i = 0; i < 3; ++i) {
        pane(i)->title().lines.clear();
        pane(i)->update();
    }
    m_titleProduct = id;
}

void TechnicalChartView::syncCursor(const ChartCursor *sender, double xValue)
{
    for (int i = 0; i < 3; ++i) {
        if (i == 0 || !pane(i)->isHidden())
            pane(i)->syncCursor(sender, xValue);
    }
}

void TechnicalChartView::periodOrProductChanged(const QString &id, BarPeriod type)
{
    for (int i = 0; i < 3; ++i)
        pane(i)->setTimeType(type);
    emit onChangeStock(id, type);
}

bool TechnicalChartView::requestKBars(const QString &productId, BarPeriod type)
{
    if (!m_channel || !m_channel->isOpen() || !m_channel->isWritable() || productId.trimmed().isEmpty())
        return false;
    sendPacket(m_channel.data(), buildKChartQuery(productId, kChartPeriodOf(int(type))));
    return true;
}

bool TechnicalChartView::selectProduct(const QString &productId)
{
    TopPanel->setSelSTKID(productId);
    return requestKBars(productId, TopPanel->selTimeType());
}

bool TechnicalChartView::followProduct(const QString &productId)
{
    if (trimmedId(TopPanel->selSTKID()) == trimmedId(productId))
        return false;
    return selectProduct(productId);
}

void TechnicalChartView::showChart(PaneKind chart2, PaneKind chart3, int fontSize)
{
    try {
        for (int i = 0; i < 3; ++i)
            pane(i)->setTitleFontSize(fontSize);
        applyLineSettings(KChart1);
        KChart1->setPageSize(m_pageSize);
        KChart1->setWindow(m_rightEdge, m_pageSize);
        const PaneKind kinds[2] = {chart2, chart3};
        for (int i = 1; i < 3; ++i) {
            ChartPane *p = pane(i);
            if (kinds[i - 1] != ktNone) {
                p->setKChartType(kinds[i - 1]);
                p->setTimeType(m_barsTimeType);
                p->show();
                applyLineSettings(p);
                p->setPageSize(m_pageSize);
                p->setWindow(m_rightEdge, m_pageSize);
            } else {
                p->hide();
            }
        }
        relayout();
    } catch (...) {
    }
}
