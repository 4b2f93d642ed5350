#pragma once

// The technical-analysis view: three stacked K-line panes over one bar list, a tool bar with
// product and period selectors above them and a scroll bar below.
//
// Wiring in the main window (stores and sockets belong to the main window):
//   auto *chart = new TechnicalChartView(&stores, appDataFolder, tab); // client-aligned on "技術分析"
//   (write the default layout first: writeDefaultChartLayoutFile(appDataFolder + "/KChart"))
//   chart->setQuoteChannel(quoteSocket);
//   chart->setTradingConnectedCheck([this] { return tradingConnected(); });
//   connect(chart, &TechnicalChartView::productOrPeriodChosen, this, handler); // handler: chart->requestKBars(id, period),
//                                                                 // then select the product in order entry
//   QuoteEvents::quoteSnapshotComplete() -> chart->setProducts(&stores.productMaster)
//   QuoteEvents::combinedChartProduct()  -> chart->selectedProductId()
//   QuoteEvents::kBarsComplete()         -> chart->kBarsComplete()
//   K-line tick step, each quote         -> chart->mergeTick(quote)   (other products ignored)
//   current product changed             -> chart->selectProduct(id)  (selects it, requests bars)
//   tab switched to "技術分析"           -> chart->followProduct(id)  (requests only when it differs)
//   preference change                   -> chart->setChartStyle(style)
//   after the main window resized       -> chart->requestRelayout()
// The widget may be re-parented into a separate window and back; it keeps its data.

#include "charts/charttypes.h"
#include "charts/linesetting.h"
#include "charts/chartpane.h"

#include "protocol/records.h"
#include "protocol/recordstore.h"

#include <QIODevice>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class ChartSettingsDialog;

// The tool bar above the panes: product and period selectors, the draw, clear, zoom and
// settings buttons and the "更新連動" switch.
class TechnicalChartToolBar : public QWidget
{
    Q_OBJECT
public:
    struct Product
    {
        QString id;
        QString name;
    };

    explicit TechnicalChartToolBar(QWidget *parent = nullptr);
    ~TechnicalChartToolBar() override;

    // Copies (identifier, name) of every product and refills both selectors without raising a
    // change. The selected product and period stay when the product is still listed; otherwise
    // the first product and "1分" are selected.
    void setProducts(const Store<ProductMasterRecord> *master);
    const std::vector<Product> &products() const { return m_products; }
    QString selectedProductId() const { return m_selectedId; }
    // Stores the identifier and selects the matching product, if listed.
    void setSelectedProductId(const QString &id);
    BarPeriod selectedPeriod() const { return m_selectedPeriod; }
    void setSelectedPeriod(BarPeriod period);
    LineSettingList *lineSettings() const { return m_lineSettings; }
    void setLineSettings(LineSettingList *list) { m_lineSettings = list; }
    bool followsUpdates() const;
    // "畫線" stays down while draw mode is on.
    void showDrawMode(bool on);
    // "成交點": the student's fills drawn on the candles.
    bool showsFills() const;

    // Where "KChart" and "LineData.dat" live, for the settings dialog.
    void setDataFolder(const QString &folder) { m_folder = folder; }
    // The five buttons act only while this says the trading connection is up.
    void setActionsAllowed(std::function<bool()> check) { m_allowed = std::move(check); }
    // The settings dialog, created on first use and then kept.
    ChartSettingsDialog *settingsDialog();
    // Opens the settings dialog modally; after OK raises subChartsChosen.
    void openSettings();

signals:
    void drawLineClicked();
    void clearLinesClicked();
    void zoomClicked(bool zoomIn);
    void periodChosen(const QString &id, BarPeriod period);
    void productChosen(const QString &id, BarPeriod period);
    void subChartsChosen(PaneKind first, PaneKind second, int fontSize);
    void fillsSwitched(bool on);

private:
    bool allowed() const { return m_allowed && m_allowed(); }
    void takeProductAt(int index);
    void takePeriodAt(int index);

    QComboBox *m_productSelector = nullptr;
    QComboBox *m_periodSelector = nullptr;
    QPushButton *m_drawLineButton = nullptr;   // "畫線"
    QPushButton *m_clearLinesButton = nullptr; // "清除"
    QPushButton *m_zoomInButton = nullptr;     // "放大"
    QPushButton *m_zoomOutButton = nullptr;    // "縮小"
    QPushButton *m_settingsButton = nullptr;   // "參數設定"
    QCheckBox *m_followUpdatesCheck = nullptr; // "更新連動"
    QCheckBox *m_fillsCheck = nullptr;         // "成交點"
    std::vector<Product> m_products;
    QString m_selectedId;
    BarPeriod m_selectedPeriod = BarPeriod::OneMinute;
    LineSettingList *m_lineSettings = nullptr;
    QString m_folder;
    std::function<bool()> m_allowed;
    ChartSettingsDialog *m_settingsDialog = nullptr;
};

// The scroll bar below the panes; its position is the bar index ending the window.
class TechnicalChartScroller : public QWidget
{
    Q_OBJECT
public:
    explicit TechnicalChartScroller(QWidget *parent = nullptr);

    int pageSize() const { return m_pageSize; }
    // Minimum pageSize - 1, maximum raised to it if lower; then reports the position.
    void setPageSize(int size);
    // Maximum max(n - 1, pageSize - 1), minimum pageSize - 1.
    void setBarCount(int n);
    // Moves the bar without reporting.
    void setPositionQuietly(int p);
    int position() const;

signals:
    void positionChanged(int position);

private:
    QScrollBar *m_scrollBar = nullptr;
    int m_pageSize = 90;
};

class TechnicalChartView : public QWidget
{
    Q_OBJECT
public:
    // stores may be null (bars handed in by setBars). dataFolder holds "KChart" and "LineData.dat".
    explicit TechnicalChartView(ProtocolStores *stores, const QString &dataFolder, QWidget *parent = nullptr);

    void setStores(ProtocolStores *stores) { m_stores = stores; }
    void setQuoteChannel(QIODevice *device) { m_channel = device; }
    void setTradingConnectedCheck(std::function<bool()> check);

    // The product selector lists every product of the master (see TechnicalChartToolBar::setProducts).
    void setProducts(const Store<ProductMasterRecord> *master);
    QString selectedProductId() const;
    // Selects the product without requesting bars; an unlisted id is kept, the selector stays.
    void setSelectedProductId(const QString &id);
    BarPeriod selectedPeriod() const;
    void setSelectedPeriod(BarPeriod period);

    // The three stacked panes, candlesticks first; a hidden pane keeps its place in the order.
    ChartPane *pane(int index) const { return m_panes[std::clamp(index, 0, 2)]; }
    // The area the panes share.
    QWidget *paneArea() const { return m_paneArea; }

    // A candlestick reply is complete: the bars of the K-bar store become the chart's data.
    void kBarsComplete();
    // Hands bars in directly (the K-bar store's content, converted).
    void setBars(std::vector<KBar> bars);
    const std::vector<KBar> &bars() const { return m_bars; }

    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    int rightEdge() const { return m_rightEdge; }
    int layoutDivisor() const { return m_divisor; }
    const LineSettingList &lineSettings() const { return m_lineSettings; }
    LineSettingList &lineSettings() { return m_lineSettings; }
    ChartStyle chartStyle() const { return m_style; }
    void setChartStyle(ChartStyle style);

    // The fills of the order and closed-position stores on the candles again (after either changed).
    void refreshFills();
    // Time of day at which the product's night session starts (the next trading date begins); -1: none.
    static double nightSessionStart(const ProtocolStores &stores, const QString &productId);
    // How far bar numbers move from one list of the same bars to another (the later list's first
    // bar found in the earlier one, or the other way round); nullopt when they share no bar.
    static std::optional<int> barNumberShift(const std::vector<KBar> &from, const std::vector<KBar> &to);
    // The cursor of every pane to a bar (clamped to the bars), the window scrolled to show it.
    void moveCursorToBar(int bar);
    // Moves the window so that it ends at the bar slot position (the scroll bar's value).
    void moveWindowTo(int position);
    // The merge changed or added the last bar.
    void showLiveBar(const KBar &bar);
    // A live quote from the K-line tick step; other products and data of another period
    // than the one shown are ignored. True when a bar changed.
    bool mergeTick(const QuoteRecord &quote);
    // Message 9004 on the quote channel; false when it is not connected.
    bool requestKBars(const QString &productId, BarPeriod period);
    // The current product became id: select it and request bars of the current period.
    bool selectProduct(const QString &productId);
    // As selectProduct, but only when id is not already selected.
    bool followProduct(const QString &productId);
    // Kinds and font from the settings dialog.
    void showSubCharts(PaneKind first, PaneKind second, int fontSize);
    void relayout();
    // relayout on the next pass of the event loop (after the owner's own resize).
    void requestRelayout();

    QString linesFilePath() const;
    QString layoutFilePath() const;

    // "載入中..." while bars are requested, "無資料" after an empty reply, empty otherwise.
    QString stateText() const;

signals:
    // A product or period chosen by the user (both raise this one event).
    void productOrPeriodChosen(const QString &id, BarPeriod period);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Left and right step the cursor bar by bar, Home and End jump to the first and last bar.
    void keyPressEvent(QKeyEvent *event) override;
    // The wheel zooms around the bar under the pointer.
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyLineSettings(ChartPane *pane);
    void clearTitlesIfProductChanged();
    void syncCursor(const ChartCursor *sender, double xValue);
    // Every shown pane keeps the room of the widest value labels, so that a bar has one x in all.
    void alignPanes();
    void takeChoice(const QString &id, BarPeriod period);
    void showState(const QString &text);

    ProtocolStores *m_stores = nullptr;
    QPointer<QIODevice> m_channel;
    QString m_folder;
    TechnicalChartToolBar *m_toolBar = nullptr;
    TechnicalChartScroller *m_scroller = nullptr;
    QWidget *m_paneArea = nullptr;
    QLabel *m_stateLabel = nullptr;
    ChartPane *m_panes[3] = {};
    std::vector<KBar> m_bars;
    QString m_barsProduct;
    BarPeriod m_barsPeriod = BarPeriod::OneMinute;
    int m_pageSize = 90;
    LineSettingList m_lineSettings;
    int m_rightEdge = 0;
    KBar m_lastBar;
    QStringList m_options;
    int m_divisor = 3;
    QString m_titleProduct;
    ChartStyle m_style = ChartStyle::Dark;
    bool m_relayoutPending = false;
};
