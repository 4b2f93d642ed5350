#include "info/adviserpickerdialog.h"
#include "protocol/commandwords.h"

#include "info/infonewscontext.h"
#include "info/newsrules.h"
#include "ui/messagebox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AdviserPickerDialog::AdviserPickerDialog(InfoNewsContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("AdviserPickerDialog"));
    setWindowTitle(QStringLiteral("電視解盤人物設定"));
    setModal(true);

    m_allAdvisersList = new QListWidget(this);
    m_allAdvisersList->setObjectName(QStringLiteral("allAdvisersList"));
    m_allAdvisersList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_chosenAdvisersList = new QListWidget(this);
    m_chosenAdvisersList->setObjectName(QStringLiteral("chosenAdvisersList"));
    m_chosenAdvisersList->setSelectionMode(QAbstractItemView::MultiSelection);

    m_addButton = new QPushButton(QStringLiteral(">>"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_removeButton = new QPushButton(QStringLiteral("<<"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_saveButton = new QPushButton(QStringLiteral("儲存設定"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_refreshButton = new QPushButton(QStringLiteral("重新整理投顧人物"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setVisible(false);
    for (QPushButton *b : {m_addButton, m_removeButton, m_saveButton})
        b->setEnabled(false);
    for (QPushButton *b : {m_addButton, m_removeButton, m_saveButton, m_closeButton, m_refreshButton})
        b->setAutoDefault(false);

    m_quotaLabel = new QLabel(QStringLiteral("可設定人數：0 位"), this);
    m_quotaLabel->setObjectName(QStringLiteral("quotaLabel"));
    auto *myLabel = new QLabel(QStringLiteral("我的自選人物"), this);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFixedHeight(24);
    m_statusLabel->setStyleSheet(QStringLiteral("QLabel { color: yellow; font-weight: bold; background: rgb(40,40,40); padding: 2px; }"));

    m_reenableTimer = new QTimer(this);
    m_reenableTimer->setObjectName(QStringLiteral("reenableTimer"));
    m_reenableTimer->setInterval(5000);
    connect(m_reenableTimer, &QTimer::timeout, this, [this] {
        m_reenableTimer->stop();
        m_refreshButton->setEnabled(true);
    });

    connect(m_addButton, &QPushButton::clicked, this, &AdviserPickerDialog::addSelected);
    connect(m_removeButton, &QPushButton::clicked, this, &AdviserPickerDialog::removeSelected);
    connect(m_saveButton, &QPushButton::clicked, this, &AdviserPickerDialog::saveChoice);
    connect(m_refreshButton, &QPushButton::clicked, this, &AdviserPickerDialog::refreshAdvisers);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_addButton);
    middle->addWidget(m_removeButton);
    middle->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(m_quotaLabel, 0, 0);
    grid->addWidget(myLabel, 0, 2);
    grid->addWidget(m_allAdvisersList, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_chosenAdvisersList, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refreshButton);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid, 1);
    lay->addLayout(buttons);
    lay->addWidget(m_statusLabel);
    resize(420, 360);
}

void AdviserPickerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_prepared)
        prepare();
}

void AdviserPickerDialog::prepare()
{
    m_prepared = true;
    if (!m_ctx || m_ctx->member.commentaryFlag == 0)
        return;
    m_quotaLabel->setText(QStringLiteral("可設定人數：") + QString::number(m_ctx->member.adviserQuota)
                       + QStringLiteral(" 位"));
    if (m_ctx->isTradingConnected()) {
        m_refreshButton->setEnabled(true);
        m_addButton->setEnabled(true);
        m_removeButton->setEnabled(true);
    }
    m_saved = cutAdviserList(m_ctx->selectedAdvisers);
    fillAdviserList();
    m_chosenAdvisersList->clear();
    if (!m_saved.isEmpty())
        m_chosenAdvisersList->addItems(splitAdviserList(m_saved));
}

void AdviserPickerDialog::fillAdviserList()
{
    m_refreshButton->setEnabled(true);
    if (!m_ctx || !m_ctx->advisers || m_ctx->advisers->isEmpty())
        return;
    m_allAdvisersList->clear();
    for (int i = 0; i < m_ctx->advisers->count(); ++i)
        m_allAdvisersList->addItem(m_ctx->advisers->at(i).name());
}

void AdviserPickerDialog::showSaveReply(const QString &text)
{
    m_statusLabel->setText(text);
}

QString AdviserPickerDialog::statusText() const
{
    return m_statusLabel->text();
}

QStringList AdviserPickerDialog::chosen() const
{
    QStringList names;
    for (int i = 0; i < m_chosenAdvisersList->count(); ++i)
        names << m_chosenAdvisersList->item(i)->text();
    return names;
}

void AdviserPickerDialog::addSelected()
{
    m_statusLabel->clear();
    if (m_allAdvisersList->count() == 0)
        return;
    QStringList candidates;
    for (int i = 0; i < m_allAdvisersList->count(); ++i)
        if (m_allAdvisersList->item(i)->isSelected())
            candidates << m_allAdvisersList->item(i)->text();
    const int quota = m_ctx ? m_ctx->member.adviserQuota : 0;
    const AdviserAddResult r = addAdvisersWithinQuota(chosen(), candidates, quota);
    for (int i = m_chosenAdvisersList->count(); i < r.mine.size(); ++i)
        m_chosenAdvisersList->addItem(r.mine[i]);
    if (r.accepted > 0)
        m_saveButton->setEnabled(true);
    m_allAdvisersList->clearSelection();
}

void AdviserPickerDialog::removeSelected()
{
    m_statusLabel->clear();
    if (m_chosenAdvisersList->count() == 0)
        return;
    for (int i = m_chosenAdvisersList->count() - 1; i >= 0; --i)
        if (m_chosenAdvisersList->item(i)->isSelected())
            delete m_chosenAdvisersList->takeItem(i);
    m_saveButton->setEnabled(true);
}

void AdviserPickerDialog::saveChoice()
{
    const QStringList names = chosen();
    if (m_saved.isEmpty() && names.isEmpty())
        return;
    const QString list = buildAdviserList(names);
    m_statusLabel->setText(QStringLiteral("儲存更新中..請稍候!"));
    m_saveButton->setEnabled(false);
    bool sent = false;
    try {
        sent = m_ctx && m_ctx->sendTrading && m_ctx->sendTrading(buildSaveAdvisers(splitAdviserList(list)));
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        m_statusLabel->clear();
        m_saveButton->setEnabled(true);
        showMessageBox(QStringLiteral("自訂投顧人物儲存失敗"));
        return;
    }
    m_ctx->pendingAdvisers = list;
    m_ctx->pendingSent = true;
}

void AdviserPickerDialog::refreshAdvisers()
{
    m_refreshButton->setEnabled(false);
    if (m_ctx && m_ctx->sendQuoteCommand)
        m_ctx->sendQuoteCommand(CommandWord::Advisers);
    m_reenableTimer->start();
}
