#include "info/commentaryview.h"

#include "info/newsrules.h"
#include "ui/cellgrid.h"
#include "ui/soundplayer.h"

#include <QEvent>
#include <QHeaderView>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QColor Aqua(0, 255, 255);
const QColor gridLine(70, 70, 70);

QColor categoryColour(const QString &text)
{
    if (text == QStringLiteral("期貨"))
        return QColor(255, 255, 0);
    if (text == QStringLiteral("股票"))
        return QColor(253, 64, 68);
    if (text == QStringLiteral("選擇權"))
        return QColor(255, 0, 128);
    if (text == QStringLiteral("盤勢"))
        return Aqua;
    return {};
}
} // namespace

CommentaryView::CommentaryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommentaryView"));
    NewsGrid = new CellGrid(2, 4, this);
    NewsGrid->setObjectName(QStringLiteral("NewsGrid"));
    NewsGrid->setDefaultColors(Qt::white, Qt::black);
    NewsGrid->setBanding(true, QColor(38, 38, 38), QColor(25, 25, 25));
    NewsGrid->setShowGrid(false); // vertical lines come from the cell borders
    NewsGrid->setColumnWidths({55, 590, 70, 60});
    NewsGrid->horizontalHeader()->setFixedHeight(22);
    QFont bold = NewsGrid->font();
    bold.setBold(true);
    NewsGrid->setAlternateFont(bold);
    NewsGrid->setStyleHook([this](int row, int col, const Cell &, CellStyle &st) {
        st.borders = {};
        st.borders.right = gridLine;
        if (row > 0 && row == m_selected) {
            st.borders.top = Aqua;
            st.borders.bottom = Aqua;
        }
        (void)col;
    });
    NewsGrid->installEventFilter(this);
    connect(NewsGrid, &CellGrid::cellClicked, this, [this](int row, int) { selectRow(row); });

    NewContent = new QTextEdit(this);
    NewContent->setObjectName(QStringLiteral("NewContent"));
    NewContent->setReadOnly(true);
    NewContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NewContent->setStyleSheet(QStringLiteral("QTextEdit { background: rgb(223,223,223); color: black; font-weight: bold; }"));
    NewContent->setFixedHeight(64);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(NewsGrid, 1);
    lay->addWidget(NewContent);
    clearNewsView();
}

void CommentaryView::setAnserFilter(const QString &advisers)
{
    m_filter = cutAdviserList(advisers);
}

CommentaryView::Row CommentaryView::rowOf(const NewsRecord &item)
{
    return {newsCategoryText(item.category()), item.remark(), trimField(item.adviser()), newsTimeText(item.timeHHMM())};
}

bool CommentaryView::clearNewsView()
{
    CellModel *m = NewsGrid->cells();
    NewsGrid->setUpdatesEnabled(false);
    try {
        RowUpdate batch(m);
        m_items.clear();
        m->setRowCount(2);
        m->clearCells();
        const QStringList headers{QStringLiteral("主題"), QStringLiteral("內容"), QStringLiteral("人物"),
                                  QStringLiteral("時間")};
        for (int c = 0; c < headers.size(); ++c) {
            m->setText(0, c, headers[c]);
            m->setAlignment(0, c, Qt::AlignCenter);
        }
        m_selected = -1;
        NewContent->clear();
    } catch (...) {
        // a failure leaves whatever could be cleared
    }
    NewsGrid->setUpdatesEnabled(true);
    return true;
}

void CommentaryView::writeRows()
{
    CellModel *m = NewsGrid->cells();
    RowUpdate batch(m);
    m->setRowCount(std::max<int>(2, int(m_items.size()) + 1));
    for (int i = 0; i < m_items.size(); ++i) {
        const Row &r = m_items[i];
        const int row = i + 1;
        Cell cat;
        cat.text = r.category;
        cat.foreground = categoryColour(r.category);
        cat.fontFace = 1;
        cat.alignment = Qt::AlignCenter;
        m->setCell(row, ColCategory, cat);
        Cell remark;
        remark.text = r.remark;
        remark.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        m->setCell(row, ColRemark, remark);
        Cell adviser;
        adviser.text = r.adviser;
        adviser.alignment = Qt::AlignCenter;
        m->setCell(row, ColAdviser, adviser);
        Cell time;
        time.text = r.time;
        time.alignment = Qt::AlignCenter;
        m->setCell(row, ColTime, time);
    }
}

void CommentaryView::reloadNews()
{
    if (trimField(m_filter).isEmpty() || !m_store)
        return;
    int written = 0;
    try {
        for (int i = m_store->count() - 1; i >= 0; --i) {
            const NewsRecord item = m_store->at(i);
            if (!newsPassesFilter(m_filter, item.adviser()))
                continue;
            m_items.append(rowOf(item));
            ++written;
        }
    } catch (...) {
        // rows gathered so far stay
    }
    writeRows();
    if (written > 0)
        selectRow(written);
}

void CommentaryView::showLiveNews(QByteArrayView item)
{
    try {
        const NewsRecord rec(item); // checked: throws for a short item
        if (!newsPassesFilter(m_filter, rec.adviser()))
            return;
        m_items.prepend(rowOf(rec));
        writeRows();
        selectRow(1);
        if (m_soundOn)
            playSound();
    } catch (...) {
        // the view keeps what it had
    }
}

void CommentaryView::playSound()
{
    // Played straight from the embedded wave, so no temporary file is left behind.
    playSoundResource(QStringLiteral("News.wav"));
    emit newsSoundPlayed();
}

void CommentaryView::selectRow(int row)
{
    m_selected = row;
    if (row > 0 && row <= m_items.size()) {
        const Row &r = m_items[row - 1];
        NewContent->clear();
        NewContent->setPlainText(newsDetailLine(r.time, r.adviser, r.remark));
    }
    NewsGrid->viewport()->update();
}

QString CommentaryView::detailText() const
{
    return NewContent->toPlainText();
}

void CommentaryView::rebuild()
{
    if (clearNewsView())
        reloadNews();
}

void CommentaryView::setNewsFontSize(int points)
{
    if (points <= 0)
        return;
    NewsGrid->setGridPointSize(points);
    QFont bold = NewsGrid->font();
    bold.setBold(true);
    NewsGrid->setAlternateFont(bold);
    QFont f = NewContent->font();
    f.setPointSize(points);
    f.setBold(true);
    NewContent->setFont(f);
    if (m_store && !m_store->isEmpty()) {
        NewsGrid->fitColumnsToContent({ColCategory, ColAdviser, ColTime});
        NewsGrid->fitRowsToContent();
    }
    fitRemarkColumn();
}

void CommentaryView::fitRemarkColumn()
{
    QHeaderView *h = NewsGrid->horizontalHeader();
    int sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += h->sectionSize(c);
    const int width = h->sectionSize(ColRemark) + NewsGrid->width() - sum - 20;
    h->resizeSection(ColRemark, std::max(20, width));
}

bool CommentaryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NewsGrid && event->type() == QEvent::Resize)
        fitRemarkColumn();
    return QWidget::eventFilter(watched, event);
}
