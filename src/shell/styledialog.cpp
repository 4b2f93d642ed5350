#include "shell/styledialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

StyleDialog::StyleDialog(int currentStyle, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("styleDialog"));
    setWindowTitle(QStringLiteral("風格"));
    auto *layout = new QVBoxLayout(this);
    m_premiumBlack = new QRadioButton(QStringLiteral("尊爵黑"), this);
    m_premiumBlack->setObjectName(QStringLiteral("premiumBlackRadio"));
    m_crystalBlue = new QRadioButton(QStringLiteral("水晶之藍"), this);
    m_crystalBlue->setObjectName(QStringLiteral("crystalBlueRadio"));
    m_lavender = new QRadioButton(QStringLiteral("薰衣草"), this);
    m_lavender->setObjectName(QStringLiteral("lavenderRadio"));
    for (QRadioButton *r : {m_premiumBlack, m_crystalBlue, m_lavender})
        layout->addWidget(r);
    // Style 1, 10 and every unknown number check "尊爵黑".
    (currentStyle == 2 ? m_crystalBlue : currentStyle == 3 ? m_lavender : m_premiumBlack)->setChecked(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(220);
}

int StyleDialog::chosenStyle() const
{
    return m_crystalBlue->isChecked() ? 2 : m_lavender->isChecked() ? 3 : 10;
}
