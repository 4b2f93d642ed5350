#include "info/noticesdialog.h"

#include "info/noticerules.h"
#include "ui/cellgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QColor Aqua(0, 255, 255);
}

NoticesDialog::NoticesDialog(const Store<NoticeRecord> *store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("NoticesDialog"));
    setWindowTitle(QStringLiteral("系統公告"));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    m_noticeGrid = new CellGrid(2, 2, this);
    m_noticeGrid->setObjectName(QStringLiteral("noticeGrid"));
    m_noticeGrid->setDefaultColors(Qt::white, Qt::black);
    m_noticeGrid->setHeaderColors(Aqua, QColor(38, 38, 38), QColor(70, 70, 70));
    m_noticeGrid->setShowGrid(false);
    m_noticeGrid->setColumnWidths({491, 115});
    m_noticeGrid->setUniformRowHeight(24);
    m_noticeGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_noticeGrid->setStyleHook([this](int row, int, const Cell &, CellStyle &st) {
        st.borders = {};
        if (row > 0 && row == m_selected) {
            st.borders.top = Aqua;
            st.borders.bottom = Aqua;
        }
    });
    connect(m_noticeGrid, &CellGrid::cellClicked, this, [this](int row, int) { selectRow(row); });

    m_noticeText = new QTextEdit(this);
    m_noticeText->setObjectName(QStringLiteral("noticeText"));
    m_noticeText->setReadOnly(true);
    m_noticeText->setFixedHeight(90);
    m_noticeText->setStyleSheet(QStringLiteral("QTextEdit { background: rgb(223,223,223); color: black; font-weight: bold; }"));

    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_noticeGrid, 1);
    lay->addWidget(m_noticeText);
    lay->addLayout(buttons);
    resize(670, 420);
    fillNoticeList(m_store);
}

void NoticesDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fillNoticeList(m_store);
}

void NoticesDialog::fillNoticeList(const Store<NoticeRecord> *store)
{
    m_store = store;
    CellModel *m = m_noticeGrid->cells();
    RowUpdate batch(m);
    const int n = store ? store->count() : 0;
    m->setRowCount(std::max(2, n + 1));
    m->clearCells();
    m->setText(0, 0, QStringLiteral("公告內容"));
    m->setText(0, 1, QStringLiteral("發佈日期"));
    m->setAlignment(0, 0, Qt::AlignCenter);
    m->setAlignment(0, 1, Qt::AlignCenter);
    m_notices = 0;
    if (n == 0) {
        m->setText(1, 0, QStringLiteral("無任何公告"));
    } else {
        for (int i = 0; i < n; ++i) {
            const NoticeRecord rec = store->at(i);
            m->setText(i + 1, 0, rec.text());
            m->setText(i + 1, 1, noticeDateText(rec.publishDate()));
        }
        m_notices = n;
    }
    m_selected = -1;
    m_noticeText->clear();
    m_noticeGrid->viewport()->update();
}

void NoticesDialog::selectRow(int row)
{
    m_selected = row;
    if (row > 0 && row <= m_notices) {
        m_noticeText->clear();
        m_noticeText->setPlainText(m_noticeGrid->text(row, 0));
    }
    m_noticeGrid->viewport()->update();
}

QString NoticesDialog::memoText() const
{
    return m_noticeText->toPlainText();
}
