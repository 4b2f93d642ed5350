#pragma once

// The technical-analysis view: three stacked K-line panes over one bar list, a tool bar with
// product and period selectors above them and a scroll bar below.
//
// Wiring in the main window (stores and sockets belong to the main window):
//   auto *chart = new TechnicalChartView(&stores, appDataFolder, tab); // client-aligned on "技術分析"
//   (write the default layout first: writeDefaultChartLayoutFile(appDataFolder + "/KChart"))
//   chart->setQuoteChannel(quoteSocket);
//   chart->setTradingConnectedCheck([this] { return tradingConnected(); });
//   connect(chart, &TechnicalChartView::onChangeStock, this, handler); // handler: chart->requestKBars(id, tt),
//                                                                 // then select the product in order entry
//   QuoteEvents::quoteSnapshotComplete() -> chart->TopPanel->setSTKProductsList(&stores.productMaster)
//   QuoteEvents::combinedChartProduct()  -> chart->TopPanel->selSTKID()
//   QuoteEvents::kBarsComplete()         -> chart->kBarsComplete()
//   K-line tick step, each quote         -> chart->mergeTick(quote)   (other products ignored)
//   current product changed             -> chart->selectProduct(id)  (sets selSTKID, requests bars)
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

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollBar;
class ChartSettingsDialog;

namespace combinechart {

// The tool bar above the panes.
class TTopPanel : public QWidget
{
    Q_OBJECT
public:
    struct Product
    {
        QString id;
        QString name;
    };

    explicit TTopPanel(QWidget *parent = nullptr);
    ~TTopPanel() override;

    QComboBox *ComboBox1 = nullptr; // products
    QComboBox *ComboBox2 = nullptr; // periods
    QPushButton *Button1 = nullptr; // "畫線"
    QPushButton *Button2 = nullptr; // "清除"
    QPushButton *Button3 = nullptr; // "放大"
    QPushButton *Button4 = nullptr; // "縮小"
    QPushButton *Button5 = nullptr; // "參數設定"
    QCheckBox *CheckBox1 = nullptr; // "更新連動"

    // Copies (identifier, name) of every product, refills both selectors and selects the first
    // product and "1分" without raising a change.
    void setSTKProductsList(const Store<ProductMasterRecord> *master);
    const std::vector<Product> &products() const { return m_products; }
    QString selSTKID() const { return m_selId; }
    // Stores the identifier and selects the matching product, if listed.
    void setSelSTKID(const QString &id);
    BarPeriod selTimeType() const { return m_selTime; }
    void setSelTimeType(BarPeriod type);
    LineSettingList *lineList() const { return m_lineList; }
    void setLineList(LineSettingList *list) { m_lineList = list; }
    bool followUpdates() const;

    // Where "KChart" and "LineData.dat" live, for the settings dialog.
    void setDataFolder(const QString &folder) { m_folder = folder; }
    // The five buttons act only while this says the trading connection is up.
    void setActionsAllowed(std::function<bool()> check) { m_allowed = std::move(check); }
    // The settings dialog, created on first use and then kept.
    ChartSettingsDialog *setupForm();
    // Opens the settings dialog modally; after OK raises onShowChart.
    void openSettings();

signals:
    void onDrawLine();
    void onClearLine();
    void onResizeChart(bool zoomIn);
    void onChangeTime(const QString &id, BarPeriod type);
    void onChangeStock(const QString &id, BarPeriod type);
    void onShowChart(PaneKind chart1, PaneKind chart2, int fontSize);

private:
    bool allowed() const { return m_allowed && m_allowed(); }
    void productChosen(int index);
    void periodChosen(int index);

    std::vector<Product> m_products;
    QString m_selId;
    BarPeriod m_selTime = tt1Minute;
    LineSettingList *m_lineList = nullptr;
    QString m_folder;
    std::function<bool()> m_allowed;
    ChartSettingsDialog *m_setup = nullptr;
};

// The scroll bar below the panes; its position is the bar index ending the window.
class TBottomPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TBottomPanel(QWidget *parent = nullptr);

    QScrollBar *ScrollBar = nullptr;

    int pageSize() const { return m_pageSize; }
    // Minimum pageSize - 1, maximum raised to it if lower; then reports the position.
    void setPageSize(int size);
    // Maximum max(n - 1, pageSize - 1), minimum pageSize - 1.
    void setScrollCount(int n);
    // Moves the bar without reporting.
    void setPositionQuietly(int p);

signals:
    void onPositionChange(int position);

private:
    int m_pageSize = 90;
};

} // namespace combinechart

class TechnicalChartView : public QWidget
{
    Q_OBJECT
public:
    // stores may be null (bars handed in by setBars). dataFolder holds "KChart" and "LineData.dat".
    explicit TechnicalChartView(ProtocolStores *stores, const QString &dataFolder, QWidget *parent = nullptr);

    combinechart::TTopPanel *TopPanel = nullptr;
    combinechart::TBottomPanel *BottomPanel = nullptr;
    QWidget *MainPanel = nullptr;
    ChartPane *KChart1 = nullptr;
    ChartPane *KChart2 = nullptr;
    ChartPane *KChart3 = nullptr;

    void setStores(ProtocolStores *stores) { m_stores = stores; }
    void setQuoteChannel(QIODevice *device) { m_channel = device; }
    void setTradingConnectedCheck(std::function<bool()> check);

    // A candlestick reply is complete: the bars of the K-bar store become the chart's data.
    void kBarsComplete();
    // Hands bars in directly (the K-bar store's content, converted).
    void setBars(std::vector<KBar> bars);
    const std::vector<KBar> &dataList() const { return m_bars; }

    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    int rightEdge() const { return m_rightEdge; }
    int layoutDivisor() const { return m_divisor; }
    const LineSettingList &lineList() const { return m_lineList; }
    LineSettingList &lineList() { return m_lineList; }
    ChartStyle chartStyle() const { return m_style; }
    void setChartStyle(ChartStyle style);

    // Window move driven by the scroll bar.
    void windowMove(int position);
    // The merge changed or added the last bar.
    void liveUpdate(const KBar &bar);
    // A live quote from the K-line tick step; other products and data of another period
    // than the one shown are ignored. True when a bar changed.
    bool mergeTick(const QuoteRecord &quote);
    // Message 9004 on the quote channel; false when it is not connected.
    bool requestKBars(const QString &productId, BarPeriod type);
    // The current product became id: select it and request bars of the current period.
    bool selectProduct(const QString &productId);
    // As selectProduct, but only when id is not already selected.
    bool followProduct(const QString &productId);
    // Kinds and font from the settings dialog.
    void showChart(PaneKind chart2, PaneKind chart3, int fontSize);
    void relayout();
    // relayout on the next pass of the event loop (after the owner's own resize).
    void requestRelayout();

    QString linesFilePath() const;
    QString layoutFilePath() const;

signals:
    // A product or period chosen by the user (both raise this one event).
    void onChangeStock(const QString &id, BarPeriod type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLineSettings(ChartPane *pane);
    void clearTitlesIfProductChanged();
    void syncCursor(const ChartCursor *sender, double xValue);
    void periodOrProductChanged(const QString &id, BarPeriod type);
    ChartPane *pane(int i) const { return i == 0 ? KChart1 : i == 1 ? KChart2 : KChart3; }

    ProtocolStores *m_stores = nullptr;
    QPointer<QIODevice> m_channel;
    QString m_folder;
    std::vector<KBar> m_bars;
    QString m_barsProduct;
    BarPeriod m_barsTimeType = tt1Minute;
    int m_pageSize = 90;
    LineSettingList m_lineList;
    int m_rightEdge = 0;
    KBar m_lastBar;
    QStringList m_options;
    int m_divisor = 3;
    QString m_titleProduct;
    ChartStyle m_style = ChartStyle::Dark;
    bool m_relayoutPending = false;
};
