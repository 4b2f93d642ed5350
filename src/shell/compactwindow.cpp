#include "shell/compactwindow.h"

#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/orderbookview.h"
#include "market/ticklistview.h"
#include "shell/mainwindow.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

namespace CompactDocking {
bool isDocked(const QRect &frame, const QRect &screen)
{
    return frame.top() <= 3 || frame.right() >= screen.right();
}

QPoint shownPosition(const QRect &frame, const QRect &screen)
{
    if (frame.top() <= 3)
        return {frame.left(), 0};
    return {screen.right() - frame.width() + 1, frame.top()};
}

QPoint hiddenPosition(const QRect &frame, const QRect &screen)
{
    if (frame.top() > 20 && frame.right() >= screen.right() - 20)
        return {screen.right() - RightStrip + 1, frame.top()};
    // Up so that a strip stays at the top, pulled back in from the right.
    const int left = frame.right() > screen.right() ? screen.right() - frame.width() + 1 : frame.left();
    return {left, TopStrip - frame.height()};
}
} // namespace CompactDocking

namespace {
QWidget *column(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}
} // namespace

CompactWindow::CompactWindow(MainWindow *main) : QWidget(nullptr, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("compactWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(608, 800);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #000000; padding: 2px;"));
    m_notice->setCursor(Qt::PointingHandCursor);
    m_notice->setText(QStringLiteral("系統公告"));
    m_notice->installEventFilter(this);
    v->addWidget(m_notice);

    m_chartSplitter = new QSplitter(Qt::Vertical, this);
    m_chartSplitter->setObjectName(QStringLiteral("chartSplitter"));
    m_chartSplitter->setChildrenCollapsible(false);
    m_tabs = new QTabWidget(m_chartSplitter);
    m_tabs->setObjectName(QStringLiteral("compactChartTabs"));
    QWidget *minuteTab = column(m_tabs, QStringLiteral("minuteChartTab"));
    QWidget *technicalTab = column(m_tabs, QStringLiteral("technicalChartTab"));
    m_bookSplitter = new QSplitter(Qt::Horizontal, m_tabs);
    m_bookSplitter->setObjectName(QStringLiteral("bookSplitter"));
    QWidget *ticksPanel = column(m_bookSplitter, QStringLiteral("detailTicksPanel"));
    QWidget *bookPanel = column(m_bookSplitter, QStringLiteral("fiveTickPanel"));
    m_bookSplitter->addWidget(ticksPanel);
    m_bookSplitter->addWidget(bookPanel);
    m_tabs->addTab(minuteTab, QStringLiteral("走勢圖"));
    m_tabs->addTab(technicalTab, QStringLiteral("技術分析"));
    m_tabs->addTab(m_bookSplitter, QStringLiteral("明細&&五檔"));
    QWidget *lower = column(m_chartSplitter, QStringLiteral("txDataPanel"));
    QWidget *account = column(lower, QStringLiteral("userQuotaPanel"));
    QWidget *orders = column(lower, QStringLiteral("orderPanel"));
    orders->setFixedHeight(154);
    static_cast<QVBoxLayout *>(lower->layout())->addWidget(account);
    static_cast<QVBoxLayout *>(lower->layout())->addStretch(1);
    static_cast<QVBoxLayout *>(lower->layout())->addWidget(orders);
    m_chartSplitter->addWidget(m_tabs);
    m_chartSplitter->addWidget(lower);
    v->addWidget(m_chartSplitter, 1);
    for (QSplitter *s : {m_chartSplitter, m_bookSplitter})
        s->handle(1)->installEventFilter(this);

    // The views: the main window's own objects, borrowed.
    if (m_main) {
        if (auto *minute = m_main->findChild<IntradayChartView *>())
            borrow(minute, minuteTab);
        if (auto *technical = m_main->findChild<TechnicalChartView *>())
            borrow(technical, technicalTab);
        if (MarketHost *market = m_main->marketHost()) {
            borrow(market->tickList(), ticksPanel);
            if (m_main->tradingHost())
                m_main->tradingHost()->setBookWidget(nullptr); // the tab must not take it back meanwhile
            borrow(market->book(), bookPanel);
        }
        if (TradingHost *trading = m_main->tradingHost()) {
            borrow(trading->accountPanel(), account, 0);
            borrow(trading->orderEntry()->bottomOrderBar(), orders);
        }
    }
    m_tabs->setCurrentIndex(0);

    resize(592, 762);
    restoreChartArea();
    restoreBookWidth();
    if (m_main && m_main->frameGeometry().isValid())
        move(m_main->frameGeometry().center() - rect().center());

    m_dockTimer.setInterval(200);
    m_hideTimer.setInterval(200);
    connect(&m_dockTimer, &QTimer::timeout, this, &CompactWindow::checkDocking);
    connect(&m_hideTimer, &QTimer::timeout, this, &CompactWindow::hideAtEdge);
    m_dockTimer.start();
}

CompactWindow::~CompactWindow() { returnViews(); }

void CompactWindow::borrow(QWidget *view, QWidget *into, int stretch)
{
    if (!view || !into)
        return;
    m_loans.push_back({view, view->parentWidget(), stretch});
    static_cast<QVBoxLayout *>(into->layout())->addWidget(view, stretch);
    view->show();
}

void CompactWindow::returnViews()
{
    if (m_returned)
        return;
    m_returned = true;
    for (const Loan &l : m_loans) {
        if (!l.view || !l.home)
            continue;
        if (auto *box = qobject_cast<QBoxLayout *>(l.home->layout()))
            box->addWidget(l.view, l.stretch);
        else
            l.view->setParent(l.home);
        l.view->show();
    }
    m_loans.clear();
    if (m_main && m_main->tradingHost() && m_main->marketHost())
        m_main->tradingHost()->setBookWidget(m_main->marketHost()->book());
}

void CompactWindow::restoreChartArea()
{
    const int total = (m_chartSplitter->height() > ChartAreaHeight ? m_chartSplitter->height()
                                                                   : height() - m_notice->sizeHint().height())
                      - m_chartSplitter->handleWidth();
    m_chartSplitter->setSizes({ChartAreaHeight, std::max(1, total - ChartAreaHeight)});
}

void CompactWindow::restoreBookWidth()
{
    const int total = (m_bookSplitter->width() > BookWidth ? m_bookSplitter->width() : width()) - m_bookSplitter->handleWidth();
    m_bookSplitter->setSizes({std::max(1, total - BookWidth), BookWidth});
}

void CompactWindow::setNoticeText(const QString &text) { m_notice->setText(text); }

bool CompactWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_chartSplitter->handle(1)) {
            restoreChartArea();
            return true;
        }
        if (watched == m_bookSplitter->handle(1)) {
            restoreBookWidth();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CompactWindow::checkDocking()
{
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect screenRect = s->geometry();
    const QRect frame = frameGeometry();
    if (!CompactDocking::isDocked(frame, screenRect))
        return;
    if (QApplication::topLevelAt(QCursor::pos()) != this) {
        if (!m_hideTimer.isActive())
            m_hideTimer.start();
        return;
    }
    m_hideTimer.stop();
    move(CompactDocking::shownPosition(frame, screenRect));
}

void CompactWindow::hideAtEdge()
{
    m_hideTimer.stop();
    if (const QScreen *s = screen())
        move(CompactDocking::hiddenPosition(frameGeometry(), s->geometry()));
}

void CompactWindow::changeEvent(QEvent *event)
{
    // Minimizing the compact window minimizes the whole program.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_main && m_main->isVisible())
        m_main->showMinimized();
    QWidget::changeEvent(event);
}

void CompactWindow::closeEvent(QCloseEvent *event)
{
    m_dockTimer.stop();
    m_hideTimer.stop();
    returnViews();
    setNoticeText(QString());
    setWindowTitle(QString());
    // In compact mode the program ends with its window.
    if (m_main && m_main->windowKind() == 1)
        QTimer::singleShot(0, m_main, [main = QPointer<MainWindow>(m_main)] {
            if (main)
                main->close();
        });
    QWidget::closeEvent(event);
}
