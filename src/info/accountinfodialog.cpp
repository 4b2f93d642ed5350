#include "info/accountinfodialog.h"

#include "info/accountrules.h"
#include "info/infonewscontext.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AccountInfoDialog::AccountInfoDialog(const InfoNewsContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("AccountInfoDialog"));
    setWindowTitle(QStringLiteral("會員資訊"));
    setModal(true);
    lAcc = new QLabel(this);
    ldfquota = new QLabel(QStringLiteral("0"), this);
    lennews = new QLabel(this);
    lenabled = new QLabel(this);
    lAcc->setObjectName(QStringLiteral("lAcc"));
    ldfquota->setObjectName(QStringLiteral("ldfquota"));
    lennews->setObjectName(QStringLiteral("lennews"));
    lenabled->setObjectName(QStringLiteral("lenabled"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("帳號："), lAcc);
    form->addRow(QStringLiteral("預設額度："), ldfquota);
    form->addRow(QStringLiteral("電視解盤："), lennews);
    form->addRow(QStringLiteral("狀態："), lenabled);

    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(300, 180);
}

void AccountInfoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fill();
}

void AccountInfoDialog::fill()
{
    if (!m_ctx || !m_ctx->memberReceived || m_ctx->member.name.trimmed().isEmpty())
        return;
    lAcc->setText(m_ctx->account ? m_ctx->account() : QString());
    ldfquota->setText(QString::number(m_ctx->member.defaultQuota));
    lennews->setText(commentaryText(m_ctx->member.commentaryFlag));
    lenabled->setText(memberStatusText(m_ctx->member.status, m_ctx->member.accountState));
}
