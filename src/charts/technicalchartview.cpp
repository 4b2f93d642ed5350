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
#include <QKeyEvent>
#include <QWheelEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {
constexpr int BarHeight = 22;
constexpr int DefaultPageSize = 90;
constexpr int MinPageSize = 20;
constexpr int MaxPageSize = 250;
constexpr int PageStep = 10;

QString trimmedId(const QString &id) { return id.trimmed(); }
} // namespace

// ---------------------------------------------------------------- tool bar

TechnicalChartToolBar::TechnicalChartToolBar(QWidget *parent) : QWidget(parent)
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
    m_productSelector = new QComboBox(this);
    m_productSelector->setObjectName(QStringLiteral("productSelector"));
    m_productSelector->setFixedWidth(100);
    m_periodSelector = new QComboBox(this);
    m_periodSelector->setObjectName(QStringLiteral("periodSelector"));
    m_periodSelector->setFixedWidth(80);
    for (int i = 0; i < BarPeriodCount; ++i)
        m_periodSelector->addItem(barPeriodName(BarPeriod(i)));
    auto button = [this, layout](const QString &text, int width) {
        auto *b = new QPushButton(text, this);
        b->setFixedWidth(width);
        b->setFixedHeight(BarHeight);
        layout->addWidget(b);
        return b;
    };
    layout->addWidget(m_productSelector);
    layout->addWidget(m_periodSelector);
    m_drawLineButton = button(QStringLiteral("畫線"), 50);
    m_drawLineButton->setObjectName(QStringLiteral("drawLineButton"));
    m_clearLinesButton = button(QStringLiteral("清除"), 50);
    m_clearLinesButton->setObjectName(QStringLiteral("clearLinesButton"));
    m_zoomInButton = button(QStringLiteral("放大"), 50);
    m_zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    m_zoomOutButton = button(QStringLiteral("縮小"), 50);
    m_zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    m_settingsButton = button(QStringLiteral("參數設定"), 80);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_followUpdatesCheck = new QCheckBox(QStringLiteral("更新連動"), this);
    m_followUpdatesCheck->setObjectName(QStringLiteral("followUpdatesCheck"));
    m_followUpdatesCheck->setChecked(true);
    m_followUpdatesCheck->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    layout->addSpacing(4);
    layout->addWidget(m_followUpdatesCheck);
    m_fillsCheck = new QCheckBox(QStringLiteral("成交點"), this);
    m_fillsCheck->setObjectName(QStringLiteral("fillMarksCheck"));
    m_fillsCheck->setChecked(true);
    m_fillsCheck->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    layout->addSpacing(4);
    layout->addWidget(m_fillsCheck);
    connect(m_fillsCheck, &QCheckBox::toggled, this, &TechnicalChartToolBar::fillsSwitched);
    layout->addStretch(1);

    connect(m_productSelector, &QComboBox::activated, this, &TechnicalChartToolBar::takeProductAt);
    connect(m_periodSelector, &QComboBox::activated, this, &TechnicalChartToolBar::takePeriodAt);
    // The button stays down while draw mode is on.
    m_drawLineButton->setCheckable(true);
    connect(m_drawLineButton, &QPushButton::clicked, this, [this](bool checked) {
        if (allowed())
            emit drawLineClicked();
        else
            m_drawLineButton->setChecked(!checked);
    });
    connect(m_clearLinesButton, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit clearLinesClicked();
    });
    connect(m_zoomInButton, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit zoomClicked(true);
    });
    connect(m_zoomOutButton, &QPushButton::clicked, this, [this] {
        if (allowed())
            emit zoomClicked(false);
    });
    connect(m_settingsButton, &QPushButton::clicked, this, [this] {
        if (allowed())
            openSettings();
    });
}

TechnicalChartToolBar::~TechnicalChartToolBar() = default;

bool TechnicalChartToolBar::showsFills() const { return m_fillsCheck->isChecked(); }

void TechnicalChartToolBar::showDrawMode(bool on) { m_drawLineButton->setChecked(on); }

bool TechnicalChartToolBar::followsUpdates() const { return m_followUpdatesCheck->isChecked(); }

void TechnicalChartToolBar::setProducts(const Store<ProductMasterRecord> *master)
{
    m_products.clear();
    m_productSelector->clear();
    if (master) {
        const int n = master->count();
        m_products.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const ProductMasterRecord r = master->at(i);
            m_products.push_back({r.productId(), r.productName()});
            m_productSelector->addItem(r.productName());
        }
    }
    m_periodSelector->clear();
    for (int i = 0; i < BarPeriodCount; ++i)
        m_periodSelector->addItem(barPeriodName(BarPeriod(i)));
    // A new product master (the contract roll of a new trading day) keeps a product that is
    // still listed, and its period: its bars and live ticks carry on.
    int keep = -1;
    for (size_t i = 0; i < m_products.size() && !m_selectedId.trimmed().isEmpty(); ++i) {
        if (trimmedId(m_products[i].id) == trimmedId(m_selectedId))
            keep = int(i);
    }
    if (keep < 0) {
        m_selectedId = m_products.empty() ? QString() : m_products.front().id;
        m_selectedPeriod = BarPeriod::OneMinute;
    } else {
        m_selectedId = m_products[size_t(keep)].id;
    }
    m_productSelector->setCurrentIndex(m_products.empty() ? -1 : std::max(keep, 0));
    m_periodSelector->setCurrentIndex(int(m_selectedPeriod));
}

void TechnicalChartToolBar::setSelectedProductId(const QString &id)
{
    m_selectedId = id;
    for (size_t i = 0; i < m_products.size(); ++i) {
        if (trimmedId(m_products[i].id) == trimmedId(id)) {
            m_productSelector->setCurrentIndex(int(i));
            return;
        }
    }
}

void TechnicalChartToolBar::setSelectedPeriod(BarPeriod type)
{
    m_selectedPeriod = type;
    m_periodSelector->setCurrentIndex(int(type));
}

void TechnicalChartToolBar::takeProductAt(int index)
{
    if (index < 0 || index >= int(m_products.size()))
        return;
    const QString id = m_products[size_t(index)].id;
    // Choosing the shown product again asks for nothing.
    if (trimmedId(id) != trimmedId(m_selectedId)) {
        m_selectedId = id;
        emit productChosen(m_selectedId, m_selectedPeriod);
    }
    m_drawLineButton->setFocus();
}

void TechnicalChartToolBar::takePeriodAt(int index)
{
    if (index < 0 || index >= BarPeriodCount)
        return;
    const BarPeriod t = BarPeriod(index);
    if (t != m_selectedPeriod) {
        m_selectedPeriod = t;
        emit periodChosen(m_selectedId, m_selectedPeriod);
    }
    m_drawLineButton->setFocus();
}

ChartSettingsDialog *TechnicalChartToolBar::settingsDialog()
{
    // Owned by the tool bar, so it lives as long as the chart wherever the chart is shown.
    if (!m_settingsDialog)
        m_settingsDialog = new ChartSettingsDialog(m_folder, this);
    return m_settingsDialog;
}

void TechnicalChartToolBar::openSettings()
{
    if (!m_lineSettings)
        return;
    ChartSettingsDialog *f = settingsDialog();
    if (f->openModal(m_lineSettings))
        emit subChartsChosen(f->firstSubChart(), f->secondSubChart(), f->titleFontSize());
}

// ---------------------------------------------------------------- scroll bar

TechnicalChartScroller::TechnicalChartScroller(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(BarHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QStringLiteral("barScrollBar"));
    layout->addWidget(m_scrollBar);
    m_scrollBar->setRange(m_pageSize - 1, m_pageSize - 1);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int v) { emit positionChanged(v); });
}

void TechnicalChartScroller::setPageSize(int size)
{
    m_pageSize = std::max(1, size);
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setMinimum(m_pageSize - 1);
    if (m_scrollBar->maximum() < m_pageSize - 1)
        m_scrollBar->setMaximum(m_pageSize - 1);
    m_scrollBar->setPageStep(m_pageSize);
    emit positionChanged(m_scrollBar->value());
}

void TechnicalChartScroller::setBarCount(int n)
{
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setMaximum(std::max(n - 1, m_pageSize - 1));
    m_scrollBar->setMinimum(m_pageSize - 1);
}

int TechnicalChartScroller::position() const { return m_scrollBar->value(); }

void TechnicalChartScroller::setPositionQuietly(int p)
{
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setValue(p);
}

// ---------------------------------------------------------------- the combined chart

TechnicalChartView::TechnicalChartView(ProtocolStores *stores, const QString &dataFolder, QWidget *parent)
    : QWidget(parent), m_stores(stores), m_folder(dataFolder)
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/zk47");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new TechnicalChartToolBar(this);
    m_toolBar->setLineSettings(&m_lineSettings);
    m_toolBar->setDataFolder(m_folder);
    m_scroller = new TechnicalChartScroller(this);
    m_paneArea = new QWidget(this);
    m_paneArea->setObjectName(QStringLiteral("paneArea"));
    layout->addWidget(m_toolBar);
    layout->addWidget(m_paneArea, 1);
    layout->addWidget(m_scroller);

    connect(m_toolBar, &TechnicalChartToolBar::drawLineClicked, this,
            [this] {
                m_panes[0]->setDrawLineEnabled(!m_panes[0]->drawLineEnabled());
                m_toolBar->showDrawMode(m_panes[0]->drawLineEnabled());
            });
    connect(m_toolBar, &TechnicalChartToolBar::clearLinesClicked, this, [this] { m_panes[0]->clearDrawLines(); });
    connect(m_toolBar, &TechnicalChartToolBar::zoomClicked, this, [this](bool zoomIn) {
        if (zoomIn && m_pageSize > MinPageSize)
            setPageSize(m_pageSize - PageStep);
        else if (!zoomIn && m_pageSize < MaxPageSize)
            setPageSize(m_pageSize + PageStep);
    });
    connect(m_toolBar, &TechnicalChartToolBar::productChosen, this, &TechnicalChartView::takeChoice);
    connect(m_toolBar, &TechnicalChartToolBar::periodChosen, this, &TechnicalChartView::takeChoice);
    connect(m_toolBar, &TechnicalChartToolBar::subChartsChosen, this, &TechnicalChartView::showSubCharts);
    connect(m_toolBar, &TechnicalChartToolBar::fillsSwitched, this, &TechnicalChartView::refreshFills);
    connect(m_scroller, &TechnicalChartScroller::positionChanged, this, &TechnicalChartView::moveWindowTo);

    const char *const paneNames[3] = {"candlePane", "firstSubPane", "secondSubPane"};
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new ChartPane(m_paneArea);
        m_panes[i]->setObjectName(QString::fromLatin1(paneNames[i]));
        // A click on a pane gives the keys to the chart.
        m_panes[i]->setFocusPolicy(Qt::ClickFocus);
        m_panes[i]->setFocusProxy(this);
    }
    m_paneArea->installEventFilter(this);
    m_stateLabel = new QLabel(m_paneArea);
    m_stateLabel->setObjectName(QStringLiteral("chartStateLabel"));
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #800000; padding: 2px 8px;"));
    m_stateLabel->hide();
    for (int i = 0; i < 3; ++i) {
        ChartPane *p = pane(i);
        p->setAttribute(Qt::WA_OpaquePaintEvent);
        p->setTimeAxisVisible(i == 0);
        p->setBars(&m_bars);
        connect(p, &ChartPane::cursorMoved, this,
                [this](const ChartCursor *sender, int, int, double xValue, double) { syncCursor(sender, xValue); });
        connect(p, &ChartPane::valueLabelsChanged, this, &TechnicalChartView::alignPanes);
    }
    m_panes[0]->setKind(PaneKind::Candles);

    const ChartLayout layoutFile = readChartLayoutFile(layoutFilePath());
    m_options = layoutFile.options;
    m_divisor = 3 + int(layoutFile.kinds.size());
    for (int i = 1; i < 3; ++i) {
        const PaneKind k = layoutFile.kind(i - 1);
        pane(i)->setKind(k);
        pane(i)->setVisible(k != PaneKind::None);
    }
    if (const std::optional<LineSettingList> lines = readLineSettingsFile(linesFilePath()))
        m_lineSettings = *lines;
    for (int i = 0; i < 3; ++i) {
        pane(i)->setPageSize(m_pageSize);
        if (!m_lineSettings.empty())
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

void TechnicalChartView::setTradingConnectedCheck(std::function<bool()> check) { m_toolBar->setActionsAllowed(std::move(check)); }

void TechnicalChartView::setProducts(const Store<ProductMasterRecord> *master) { m_toolBar->setProducts(master); }
QString TechnicalChartView::selectedProductId() const { return m_toolBar->selectedProductId(); }
void TechnicalChartView::setSelectedProductId(const QString &id) { m_toolBar->setSelectedProductId(id); }
BarPeriod TechnicalChartView::selectedPeriod() const { return m_toolBar->selectedPeriod(); }
void TechnicalChartView::setSelectedPeriod(BarPeriod period) { m_toolBar->setSelectedPeriod(period); }

bool TechnicalChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_paneArea && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

QString TechnicalChartView::stateText() const { return m_stateLabel->isHidden() ? QString() : m_stateLabel->text(); }

void TechnicalChartView::showState(const QString &text)
{
    m_stateLabel->setText(text);
    m_stateLabel->setVisible(!text.isEmpty());
    m_stateLabel->adjustSize();
    m_stateLabel->move((m_paneArea->width() - m_stateLabel->width()) / 2, m_paneArea->height() / 3);
    m_stateLabel->raise();
}

void TechnicalChartView::relayout()
{
    const int w = m_paneArea->width();
    const int h = m_paneArea->height();
    const int sub = int(std::lround(double(h) / std::max(1, m_divisor)));
    int bottom = h;
    // Hidden panes give their room to the candlesticks.
    for (ChartPane *p : {m_panes[2], m_panes[1]}) {
        if (p->isHidden())
            continue;
        p->setGeometry(0, bottom - sub, w, sub);
        bottom -= sub;
    }
    m_panes[0]->setGeometry(0, 0, w, std::max(0, bottom));
    if (!m_stateLabel->isHidden())
        showState(m_stateLabel->text());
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
    p->setLineSettings(&m_lineSettings);
}

void TechnicalChartView::setChartStyle(ChartStyle style)
{
    m_style = style;
    for (int i = 0; i < 3; ++i)
        pane(i)->setChartStyle(style);
    alignPanes();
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

std::optional<int> TechnicalChartView::barNumberShift(const std::vector<KBar> &from, const std::vector<KBar> &to)
{
    if (from.empty() || to.empty())
        return from.empty() && to.empty() ? std::optional<int>(0) : std::nullopt;
    const auto indexOf = [](const std::vector<KBar> &bars, double time) -> int {
        const auto it = std::lower_bound(bars.begin(), bars.end(), time, [](const KBar &b, double t) { return b.time < t; });
        return it != bars.end() && it->time == time ? int(it - bars.begin()) : -1;
    };
    // Where the later list starts in the earlier one, or the earlier one in the later.
    if (const int k = indexOf(from, to.front().time); k >= 0)
        return -k;
    if (const int j = indexOf(to, from.front().time); j >= 0)
        return j;
    return std::nullopt;
}

void TechnicalChartView::setBars(std::vector<KBar> bars)
{
    try {
        const QString product = m_toolBar->selectedProductId();
        const BarPeriod period = m_toolBar->selectedPeriod();
        // Drawn lines sit on bar numbers and prices of one product and period: another list of
        // the same bars moves them by its shift, so each stays on its bar times; bars of
        // anything else take them away.
        const std::optional<int> shift =
            product == m_barsProduct && period == m_barsPeriod ? barNumberShift(m_bars, bars) : std::nullopt;
        for (int i = 0; i < 3; ++i) {
            if (!shift)
                pane(i)->clearDrawLines();
            else if (*shift != 0)
                for (QLineF &l : pane(i)->drawLines().lines)
                    l.translate(*shift, 0.0);
        }
        m_bars = std::move(bars);
        m_barsProduct = product;
        m_barsPeriod = period;
        if (m_lineSettings.empty()) {
            m_lineSettings = defaultLineSettings(m_style);
            if (!QFile::exists(linesFilePath()))
                writeLineSettingsFile(linesFilePath(), m_lineSettings);
        }
        for (int i = 0; i < 3; ++i) {
            pane(i)->setBars(&m_bars);
            pane(i)->setPeriod(m_barsPeriod);
            applyLineSettings(pane(i));
        }
        const int n = int(m_bars.size());
        m_pageSize = DefaultPageSize;
        for (int i = 0; i < 3; ++i)
            pane(i)->setPageSize(m_pageSize);
        m_scroller->setPageSize(m_pageSize);
        m_scroller->setBarCount(n);
        m_scroller->setPositionQuietly(n - 1);
        moveWindowTo(std::max(0, n - 1));
        m_lastBar = m_bars.empty() ? KBar() : m_bars.back();
        clearTitlesIfProductChanged();
        showState(m_bars.empty() ? QStringLiteral("無資料") : QString());
        refreshFills();
    } catch (...) {
    }
}

void TechnicalChartView::setPageSize(int size)
{
    m_pageSize = std::max(1, size);
    for (int i = 0; i < 3; ++i)
        pane(i)->setPageSize(m_pageSize);
    // Reports the position, which moves the window with the new size.
    m_scroller->setPageSize(m_pageSize);
}

void TechnicalChartView::moveWindowTo(int position)
{
    try {
        const int p = std::clamp(position, 0, int(m_bars.size()));
        m_rightEdge = p;
        for (int i = 0; i < 3; ++i) {
            if (i == 0 || !pane(i)->isHidden())
                pane(i)->setWindow(p, m_pageSize);
        }
        alignPanes();
    } catch (...) {
    }
}

void TechnicalChartView::showLiveBar(const KBar &bar)
{
    try {
        if (!m_bars.empty() && m_bars.back().time == bar.time)
            m_bars.back() = bar;
        m_lastBar = bar;
        const int n = int(m_bars.size());
        m_scroller->setBarCount(n);
        if (m_toolBar->followsUpdates()) {
            m_scroller->setPositionQuietly(n);
            m_rightEdge = n;
        }
        for (int i = 0; i < 3; ++i) {
            if (i == 0 || !pane(i)->isHidden())
                pane(i)->setWindowAfterLiveBar(m_rightEdge, m_pageSize);
        }
        alignPanes();
        clearTitlesIfProductChanged();
        refreshFills();
    } catch (...) {
    }
}

bool TechnicalChartView::mergeTick(const QuoteRecord &quote)
{
    // Only the product and period the bars were loaded for; a pending request's ticks wait for its reply.
    if (m_barsProduct.trimmed().isEmpty() || quote.productId().trimmed() != m_barsProduct.trimmed()
        || trimmedId(m_toolBar->selectedProductId()) != trimmedId(m_barsProduct))
        return false;
    const MergeResult r = mergeTickIntoBars(m_bars, m_barsPeriod, tickQuoteFromRecord(quote));
    if (r == MergeResult::Skipped)
        return false;
    showLiveBar(m_bars.back());
    return true;
}

void TechnicalChartView::clearTitlesIfProductChanged()
{
    const QString id = m_toolBar->selectedProductId();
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
    alignPanes();
}

double TechnicalChartView::nightSessionStart(const ProtocolStores &stores, const QString &productId)
{
    // The product's class, then its session that runs across midnight.
    const QString id = productId.trimmed();
    QString classCode;
    for (int i = 0; i < stores.productMaster.count() && classCode.isEmpty(); ++i) {
        const ProductMasterRecord p = stores.productMaster.at(i);
        if (p.productId().trimmed() == id)
            classCode = p.classCode().trimmed();
    }
    if (classCode.isEmpty())
        return -1;
    for (int i = 0; i < stores.sessionTable.count(); ++i) {
        const SessionTableRecord s = stores.sessionTable.at(i);
        if (s.classCode().trimmed() != classCode)
            continue;
        const auto timeOfDay = [](double v) { return std::isfinite(v) ? v - std::floor(v) : 0.0; };
        const std::pair<double, double> sessions[2] = {{timeOfDay(s.session1Start()), timeOfDay(s.session1End())},
                                                       {timeOfDay(s.session2Start()), timeOfDay(s.session2End())}};
        for (const auto &[start, end] : sessions)
            if (start > end && end >= 0 && !(start == 0 && end == 0))
                return start;
        return -1;
    }
    return -1;
}

void TechnicalChartView::refreshFills()
{
    if (!m_stores || !m_toolBar->showsFills()) {
        m_panes[0]->setFillMarks({});
        return;
    }
    try {
        m_panes[0]->setFillMarks(fillMarks(m_bars, m_barsPeriod, m_barsProduct, m_stores->orders, m_stores->closedPositions,
                                           nightSessionStart(*m_stores, m_barsProduct)));
    } catch (...) {
        // A store that cannot be read shows no marks.
        m_panes[0]->setFillMarks({});
    }
}

void TechnicalChartView::moveCursorToBar(int bar)
{
    const int n = int(m_bars.size());
    if (n == 0)
        return;
    bar = std::clamp(bar, 0, n - 1);
    const int first = m_panes[0]->firstVisibleBar();
    const int last = m_panes[0]->lastVisibleBar();
    if (bar < first || bar > last) {
        const int right = std::clamp(bar < first ? bar + m_pageSize - 1 : bar, 0, n);
        m_scroller->setPositionQuietly(right);
        moveWindowTo(right);
    }
    // Cursor positions are slots of the window, not bar numbers.
    const double slot = double(bar - m_panes[0]->firstVisibleBar());
    for (ChartPane *p : m_panes) {
        if (p == m_panes[0] || !p->isHidden())
            p->syncCursor(nullptr, slot);
    }
    alignPanes();
}

void TechnicalChartView::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_bars.size());
    const ChartCursor &c = m_panes[0]->cursor();
    int bar = c.hasPosition ? m_panes[0]->firstVisibleBar() + int(std::lround(c.xValue))
                            : std::min(m_panes[0]->lastVisibleBar(), n - 1);
    switch (event->key()) {
    case Qt::Key_Left: --bar; break;
    case Qt::Key_Right: ++bar; break;
    case Qt::Key_Home: bar = 0; break;
    case Qt::Key_End: bar = n - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    moveCursorToBar(bar);
    event->accept();
}

void TechnicalChartView::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (m_bars.empty() || steps == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    const int page = std::clamp(m_pageSize - steps * PageStep, MinPageSize, MaxPageSize);
    if (page == m_pageSize)
        return;
    ChartPane *p = m_panes[0];
    const QPoint at = p->mapFrom(this, event->position().toPoint());
    const double anchor = p->firstVisibleBar() + p->pixelToX(at.x(), p->plotRect(p->rect()));
    // The bar under the pointer keeps its place: the bars right of it scale with the page.
    const int right = int(std::lround(anchor + (m_rightEdge - anchor) * double(page) / m_pageSize));
    setPageSize(page);
    const int n = int(m_bars.size());
    const int moved = std::clamp(right, std::min(page - 1, n), n);
    m_scroller->setPositionQuietly(moved);
    moveWindowTo(moved);
}

void TechnicalChartView::alignPanes()
{
    int width = 0;
    for (ChartPane *p : m_panes) {
        if (p == m_panes[0] || !p->isHidden())
            width = std::max(width, p->naturalLabelWidth(AxisId::Right));
    }
    for (ChartPane *p : m_panes) {
        ChartAxis &right = p->axis(AxisId::Right);
        if (right.sharedLabelWidth != width) {
            right.sharedLabelWidth = width;
            p->update();
        }
    }
}

void TechnicalChartView::takeChoice(const QString &id, BarPeriod type)
{
    for (int i = 0; i < 3; ++i)
        pane(i)->setPeriod(type);
    emit productOrPeriodChosen(id, type);
}

bool TechnicalChartView::requestKBars(const QString &productId, BarPeriod type)
{
    if (!m_channel || !m_channel->isOpen() || !m_channel->isWritable() || productId.trimmed().isEmpty())
        return false;
    sendPacket(m_channel.data(), buildKChartQuery(productId, kChartPeriodOf(int(type))));
    showState(QStringLiteral("載入中..."));
    return true;
}

bool TechnicalChartView::selectProduct(const QString &productId)
{
    m_toolBar->setSelectedProductId(productId);
    return requestKBars(productId, m_toolBar->selectedPeriod());
}

bool TechnicalChartView::followProduct(const QString &productId)
{
    if (trimmedId(m_toolBar->selectedProductId()) == trimmedId(productId))
        return false;
    return selectProduct(productId);
}

void TechnicalChartView::showSubCharts(PaneKind chart2, PaneKind chart3, int fontSize)
{
    try {
        for (int i = 0; i < 3; ++i)
            pane(i)->setTitleFontSize(fontSize);
        applyLineSettings(m_panes[0]);
        m_panes[0]->setPageSize(m_pageSize);
        m_panes[0]->setWindow(m_rightEdge, m_pageSize);
        const PaneKind kinds[2] = {chart2, chart3};
        for (int i = 1; i < 3; ++i) {
            ChartPane *p = pane(i);
            if (kinds[i - 1] != PaneKind::None) {
                p->setKind(kinds[i - 1]);
                p->setPeriod(m_barsPeriod);
                p->show();
                applyLineSettings(p);
                p->setPageSize(m_pageSize);
                p->setWindow(m_rightEdge, m_pageSize);
            } else {
                p->hide();
            }
        }
        relayout();
        alignPanes();
    } catch (...) {
    }
}
