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
    m_newsGrid = new CellGrid(2, 4, this);
    m_newsGrid->setObjectName(QStringLiteral("newsGrid"));
    m_newsGrid->setDefaultColors(Qt::white, Qt::black);
    m_newsGrid->setBanding(true, QColor(38, 38, 38), QColor(25, 25, 25));
    m_newsGrid->setShowGrid(false); // vertical lines come from the cell borders
    m_newsGrid->setColumnWidths({55, 590, 70, 60});
    m_newsGrid->horizontalHeader()->setFixedHeight(22);
    QFont bold = m_newsGrid->font();
    bold.setBold(true);
    m_newsGrid->setAlternateFont(bold);
    m_newsGrid->setStyleHook([this](int row, int col, const Cell &, CellStyle &st) {
        st.borders = {};
        st.borders.right = gridLine;
        if (row > 0 && row == m_selected) {
            st.borders.top = Aqua;
            st.borders.bottom = Aqua;
        }
        (void)col;
    });
    m_newsGrid->installEventFilter(this);
    connect(m_newsGrid, &CellGrid::cellClicked, this, [this](int row, int) { selectRow(row); });

    m_detailBox = new QTextEdit(this);
    m_detailBox->setObjectName(QStringLiteral("detailBox"));
    m_detailBox->setReadOnly(true);
    m_detailBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_detailBox->setStyleSheet(QStringLiteral("QTextEdit { background: rgb(223,223,223); color: black; font-weight: bold; }"));
    m_detailBox->setFixedHeight(64);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(m_newsGrid, 1);
    lay->addWidget(m_detailBox);
    clearNewsView();
}

void CommentaryView::setAdviserFilter(const QString &advisers)
{
    m_filter = cutAdviserList(advisers);
}

CommentaryView::Row CommentaryView::rowOf(const NewsRecord &item)
{
    return {newsCategoryText(item.category()), item.remark(), trimField(item.adviser()), newsTimeText(item.timeHHMM())};
}

bool CommentaryView::clearNewsView()
{
    CellModel *m = m_newsGrid->cells();
    m_newsGrid->setUpdatesEnabled(false);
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
        m_detailBox->clear();
    } catch (...) {
        // a failure leaves whatever could be cleared
    }
    m_newsGrid->setUpdatesEnabled(true);
    return true;
}

void CommentaryView::writeRows()
{
    CellModel *m = m_newsGrid->cells();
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
        m_detailBox->clear();
        m_detailBox->setPlainText(newsDetailLine(r.time, r.adviser, r.remark));
    }
    m_newsGrid->viewport()->update();
}

QString CommentaryView::detailText() const
{
    return m_detailBox->toPlainText();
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
    m_newsGrid->setGridPointSize(points);
    QFont bold = m_newsGrid->font();
    bold.setBold(true);
    m_newsGrid->setAlternateFont(bold);
    QFont f = m_detailBox->font();
    f.setPointSize(points);
    f.setBold(true);
    m_detailBox->setFont(f);
    if (m_store && !m_store->isEmpty()) {
        m_newsGrid->fitColumnsToContent({ColCategory, ColAdviser, ColTime});
        m_newsGrid->fitRowsToContent();
    }
    fitRemarkColumn();
}

void CommentaryView::fitRemarkColumn()
{
    QHeaderView *h = m_newsGrid->horizontalHeader();
    int sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += h->sectionSize(c);
    const int width = h->sectionSize(ColRemark) + m_newsGrid->width() - sum - 20;
    h->resizeSection(ColRemark, std::max(20, width));
}

bool CommentaryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_newsGrid && event->type() == QEvent::Resize)
        fitRemarkColumn();
    return QWidget::eventFilter(watched, event);
}
