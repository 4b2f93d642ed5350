#include "shell/termsofusedialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TermsOfUseDialog::TermsOfUseDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("termsOfUseDialog"));
    setWindowTitle(QStringLiteral("軟體使用條款"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QPlainTextEdit(termsText(), this);
    text->setObjectName(QStringLiteral("termsText"));
    text->setReadOnly(true);
    layout->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 480);
}

QString TermsOfUseDialog::termsText()
{
    return QStringLiteral(
        "軟體使用條款\n"
        "\n"
        "一、帳號與密碼之保管\n"
        "會員應妥善保管本系統之帳號與密碼，不得將其提供、轉借或讓與他人使用。凡以會員帳號及密碼登入所進行之一切操作，"
        "均視為會員本人之行為；如發現帳號遭他人冒用，應立即通知本服務。\n"
        "\n"
        "二、服務之中斷\n"
        "本服務於系統維護、設備更換、網路或電力中斷、天災或其他不可抗力之情形下，得暫停或中斷全部或一部之服務，"
        "因此所生之任何不便或損失，本服務不負賠償責任。\n"
        "\n"
        "三、智慧財產權\n"
        "本軟體及本服務所使用之程式、畫面、圖像、文字、報價資料與解盤內容，其智慧財產權均屬本服務或其授權人所有，"
        "未經書面同意，不得重製、改作、散布或作其他利用。\n"
        "\n"
        "四、拒絕或終止服務\n"
        "會員有違反本條款、冒用他人資料、干擾系統運作或其他不當使用之情形者，本服務得不經通知，逕行拒絕或終止其使用。\n"
        "\n"
        "五、免責聲明\n"
        "本系統之一切交易與資金均為模擬，僅供遊戲、學習與娛樂之用，不構成任何投資建議，亦不保證任何實際交易之結果。"
        "玩家之間不得以任何方式買賣、交換或轉讓遊戲點數。\n"
        "\n"
        "六、隱私權政策\n"
        "本服務僅於提供服務所必要之範圍內蒐集及使用會員之個人資料，除依法令規定或經會員同意外，不對第三人揭露。\n");
}
