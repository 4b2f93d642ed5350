#include "charts/chartwindow.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QHash>
#include <QPushButton>
#include <QScreen>

namespace {
// Remembered for the life of the process: the next window of a kind opens where the last one was.
QHash<QString, QRect> &geometries()
{
    static QHash<QString, QRect> g;
    return g;
}
} // namespace

QRect ChartWindow::rememberedGeometry(const QString &key) { return geometries().value(key); }

ChartWindow::ChartWindow(QWidget *owner, const QString &title, QSize size, const QString &geometryKey)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), m_geometryKey(geometryKey)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chartWindowTopBar"));
    m_topBar = new QHBoxLayout(bar);
    m_topBar->setContentsMargins(4, 2, 4, 2);
    m_topBar->addStretch(1);
    m_closeButton = new QPushButton(QStringLiteral("關閉視窗"), bar);
    m_closeButton->setObjectName(QStringLiteral("closeWindowButton"));
    m_topBar->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("chartWindowContent"));
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    v->addWidget(bar);
    v->addWidget(m_content, 1);

    const QRect remembered = rememberedGeometry(geometryKey);
    if (remembered.isValid()) {
        setGeometry(remembered);
    } else {
        resize(size);
        const QRect around = owner ? owner->window()->frameGeometry() : QRect();
        if (around.isValid())
            move(around.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

ChartWindow::~ChartWindow() { returnViews(); }

void ChartWindow::borrow(QWidget *view, QWidget *home, int stretch) { borrowInto(view, home, m_content, stretch); }

void ChartWindow::borrowInto(QWidget *view, QWidget *home, QWidget *container, int stretch)
{
    if (!view || !container)
        return;
    for (const Loan &l : m_loans) {
        if (l.view == view)
            return; // already here: never twice
    }
    m_loans.push_back({view, home, stretch});
    if (auto *box = qobject_cast<QBoxLayout *>(container->layout()))
        box->addWidget(view, 1);
    else
        view->setParent(container);
    view->show();
}

void ChartWindow::returnViews()
{
    if (m_returned)
        return;
    m_returned = true;
    for (const Loan &l : m_loans) {
        if (!l.view)
            continue;
        if (!l.home) {
            // The home is gone (the program is ending): the view goes with the window.
            continue;
        }
        if (auto *box = qobject_cast<QBoxLayout *>(l.home->layout()))
            box->addWidget(l.view, l.stretch);
        else
            l.view->setParent(l.home);
        l.view->show();
    }
    m_loans.clear();
}

void ChartWindow::closeEvent(QCloseEvent *event)
{
    geometries().insert(m_geometryKey, geometry());
    returnViews();
    emit closed();
    QWidget::closeEvent(event);
}
