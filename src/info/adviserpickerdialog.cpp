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

    AnserList = new QListWidget(this);
    AnserList->setObjectName(QStringLiteral("AnserList"));
    AnserList->setSelectionMode(QAbstractItemView::MultiSelection);
    MyAnserList = new QListWidget(this);
    MyAnserList->setObjectName(QStringLiteral("MyAnserList"));
    MyAnserList->setSelectionMode(QAbstractItemView::MultiSelection);

    AddBtn = new QPushButton(QStringLiteral(">>"), this);
    DeleteBtn = new QPushButton(QStringLiteral("<<"), this);
    UpdateBtn = new QPushButton(QStringLiteral("儲存設定"), this);
    CloseBtn = new QPushButton(QStringLiteral("關閉"), this);
    RefreshAnserBtn = new QPushButton(QStringLiteral("重新整理投顧人物"), this);
    RefreshAnserBtn->setVisible(false);
    for (QPushButton *b : {AddBtn, DeleteBtn, UpdateBtn})
        b->setEnabled(false);
    for (QPushButton *b : {AddBtn, DeleteBtn, UpdateBtn, CloseBtn, RefreshAnserBtn})
        b->setAutoDefault(false);

    lAnserNum = new QLabel(QStringLiteral("可設定人數：0 位"), this);
    lAnserNum->setObjectName(QStringLiteral("lAnserNum"));
    auto *myLabel = new QLabel(QStringLiteral("我的自選人物"), this);
    MsgPanel = new QLabel(this);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setFixedHeight(24);
    MsgPanel->setStyleSheet(QStringLiteral("QLabel { color: yellow; font-weight: bold; background: rgb(40,40,40); padding: 2px; }"));

    EnableBtnTime = new QTimer(this);
    EnableBtnTime->setInterval(5000);
    connect(EnableBtnTime, &QTimer::timeout, this, [this] {
        EnableBtnTime->stop();
        RefreshAnserBtn->setEnabled(true);
    });

    connect(AddBtn, &QPushButton::clicked, this, &AdviserPickerDialog::addBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &AdviserPickerDialog::deleteBtnClick);
    connect(UpdateBtn, &QPushButton::clicked, this, &AdviserPickerDialog::updateBtnClick);
    connect(RefreshAnserBtn, &QPushButton::clicked, this, &AdviserPickerDialog::refreshAnserBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(AddBtn);
    middle->addWidget(DeleteBtn);
    middle->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(lAnserNum, 0, 0);
    grid->addWidget(myLabel, 0, 2);
    grid->addWidget(AnserList, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(MyAnserList, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RefreshAnserBtn);
    buttons->addStretch();
    buttons->addWidget(UpdateBtn);
    buttons->addWidget(CloseBtn);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid, 1);
    lay->addLayout(buttons);
    lay->addWidget(MsgPanel);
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
    lAnserNum->setText(QStringLiteral("可設定人數：") + QString::number(m_ctx->member.adviserQuota)
                       + QStringLiteral(" 位"));
    if (m_ctx->isTradingConnected()) {
        RefreshAnserBtn->setEnabled(true);
        AddBtn->setEnabled(true);
        DeleteBtn->setEnabled(true);
    }
    m_saved = cutAdviserList(m_ctx->selectedAdvisers);
    fillAnserList();
    MyAnserList->clear();
    if (!m_saved.isEmpty())
        MyAnserList->addItems(splitAdviserList(m_saved));
}

void AdviserPickerDialog::fillAnserList()
{
    RefreshAnserBtn->setEnabled(true);
    if (!m_ctx || !m_ctx->advisers || m_ctx->advisers->isEmpty())
        return;
    AnserList->clear();
    for (int i = 0; i < m_ctx->advisers->count(); ++i)
        AnserList->addItem(m_ctx->advisers->at(i).name());
}

void AdviserPickerDialog::showAnserReply(const QString &text)
{
    MsgPanel->setText(text);
}

QString AdviserPickerDialog::statusText() const
{
    return MsgPanel->text();
}

QStringList AdviserPickerDialog::chosen() const
{
    QStringList names;
    for (int i = 0; i < MyAnserList->count(); ++i)
        names << MyAnserList->item(i)->text();
    return names;
}

void AdviserPickerDialog::addBtnClick()
{
    MsgPanel->clear();
    if (AnserList->count() == 0)
        return;
    QStringList candidates;
    for (int i = 0; i < AnserList->count(); ++i)
        if (AnserList->item(i)->isSelected())
            candidates << AnserList->item(i)->text();
    const int quota = m_ctx ? m_ctx->member.adviserQuota : 0;
    const AdviserAddResult r = addAdvisersWithinQuota(chosen(), candidates, quota);
    for (int i = MyAnserList->count(); i < r.mine.size(); ++i)
        MyAnserList->addItem(r.mine[i]);
    if (r.accepted > 0)
        UpdateBtn->setEnabled(true);
    AnserList->clearSelection();
}

void AdviserPickerDialog::deleteBtnClick()
{
    MsgPanel->clear();
    if (MyAnserList->count() == 0)
        return;
    for (int i = MyAnserList->count() - 1; i >= 0; --i)
        if (MyAnserList->item(i)->isSelected())
            delete MyAnserList->takeItem(i);
    UpdateBtn->setEnabled(true);
}

void AdviserPickerDialog::updateBtnClick()
{
    const QStringList names = chosen();
    if (m_saved.isEmpty() && names.isEmpty())
        return;
    const QString list = buildAdviserList(names);
    MsgPanel->setText(QStringLiteral("儲存更新中..請稍候!"));
    UpdateBtn->setEnabled(false);
    bool sent = false;
    try {
        sent = m_ctx && m_ctx->sendTrading && m_ctx->sendTrading(buildSaveAdvisers(splitAdviserList(list)));
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        MsgPanel->clear();
        UpdateBtn->setEnabled(true);
        showMessageBox(QStringLiteral("自訂投顧人物儲存失敗"));
        return;
    }
    m_ctx->pendingAdvisers = list;
    m_ctx->pendingSent = true;
}

void AdviserPickerDialog::refreshAnserBtnClick()
{
    RefreshAnserBtn->setEnabled(false);
    if (m_ctx && m_ctx->sendQuoteCommand)
        m_ctx->sendQuoteCommand(CommandWord::Advisers);
    EnableBtnTime->start();
}
