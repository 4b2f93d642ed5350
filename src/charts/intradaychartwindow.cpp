#include "charts/intradaychartwindow.h"

#include "charts/intradaychartview.h"

#include <QBoxLayout>
#include <QCheckBox>

namespace {
constexpr int BookPanelWidth = 320;
}

IntradayChartWindow::IntradayChartWindow(QWidget *owner)
    : ChartWindow(owner, QStringLiteral("走勢圖"), QSize(804, 479), QStringLiteral("intradayChartWindow"))
{
    setObjectName(QStringLiteral("intradayChartWindow"));
    m_hideBookCheck = new QCheckBox(QStringLiteral("隱藏五檔"), this);
    m_hideBookCheck->setObjectName(QStringLiteral("hideBookCheck"));
    topBar()->insertWidget(0, m_hideBookCheck);

    // The content area becomes a row: the chart (client) and the book panel at the right.
    QWidget *content = contentArea();
    content->setObjectName(QStringLiteral("minuteChartPanel"));
    delete content->layout();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_bookPanel = new QWidget(content);
    m_bookPanel->setObjectName(QStringLiteral("bookPanel"));
    m_bookPanel->setFixedWidth(BookPanelWidth);
    auto *bookLayout = new QVBoxLayout(m_bookPanel);
    bookLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_bookPanel);
    connect(m_hideBookCheck, &QCheckBox::toggled, m_bookPanel, &QWidget::setHidden);
}

void IntradayChartWindow::borrowChart(IntradayChartView *chart, QWidget *home)
{
    m_chart = chart;
    if (!chart)
        return;
    borrowInto(chart, home, contentArea(), 1);
    // The chart before the book panel.
    if (auto *row = qobject_cast<QBoxLayout *>(contentArea()->layout())) {
        row->removeWidget(chart);
        row->insertWidget(0, chart, 1);
    }
}

void IntradayChartWindow::borrowBook(QWidget *book, QWidget *bookHome) { borrowInto(book, bookHome, m_bookPanel, 1); }

bool IntradayChartWindow::bookHidden() const { return m_hideBookCheck->isChecked(); }
