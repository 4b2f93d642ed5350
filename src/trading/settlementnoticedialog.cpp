#include "trading/settlementnoticedialog.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

SettlementNoticeDialog::SettlementNoticeDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SettlementNoticeDialog"));
    setWindowTitle(QStringLiteral("系統結算"));
    setFixedSize(360, 160);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("closeTimer"));
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(CloseDelayMs);
    connect(m_closeTimer, &QTimer::timeout, this, &QDialog::close);
}

void SettlementNoticeDialog::closeSoon()
{
    m_closeTimer->start();
}

void SettlementNoticeDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(40, 60, 90));
    g.setColorAt(1, QColor(12, 18, 30));
    p.fillRect(rect(), g);
    // An hourglass of our own.
    const QRectF glass(30, 30, 60, 100);
    QPainterPath path;
    path.moveTo(glass.topLeft());
    path.lineTo(glass.topRight());
    path.lineTo(glass.center() + QPointF(6, 0));
    path.lineTo(glass.bottomRight());
    path.lineTo(glass.bottomLeft());
    path.lineTo(glass.center() - QPointF(6, 0));
    path.closeSubpath();
    p.setPen(QPen(QColor(230, 230, 230), 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(path);
    QPainterPath sand;
    sand.moveTo(glass.left() + 16, glass.bottom() - 4);
    sand.lineTo(glass.right() - 16, glass.bottom() - 4);
    sand.lineTo(glass.center().x(), glass.bottom() - 34);
    sand.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 80));
    p.drawPath(sand);
    p.drawRect(QRectF(glass.center().x() - 1.5, glass.center().y(), 3, 30));
    QFont f = font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(110, 40, 240, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("系統結算中"));
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(200, 210, 230));
    p.drawText(QRectF(110, 82, 240, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("請稍候，結算完成後自動關閉"));
}
