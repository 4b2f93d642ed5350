#include "shell/fontsizedialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FontSizeDialog::FontSizeDialog(int currentSetting, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fontSizeDialog"));
    setWindowTitle(QStringLiteral("字型大小"));
    auto *layout = new QVBoxLayout(this);
    const QStringList labels = {QStringLiteral("小 (0123456789)"), QStringLiteral("中 (0123456789)"),
                                QStringLiteral("大 (0123456789)"), QStringLiteral("超大 (0123456789)")};
    const int pixels[4] = {13, 15, 16, 19};
    for (int i = 0; i < labels.size(); ++i) {
        auto *r = new QRadioButton(labels.at(i), this);
        r->setObjectName(QStringLiteral("fontSize%1Radio").arg(i + 1));
        QFont f = r->font();
        f.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
        f.setPixelSize(pixels[i]);
        r->setFont(f);
        layout->addWidget(r);
        m_sizes << r;
    }
    m_sizes.at(currentSetting >= 1 && currentSetting <= 4 ? currentSetting - 1 : 0)->setChecked(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

int FontSizeDialog::chosenSetting() const
{
    for (int i = 0; i < m_sizes.size(); ++i)
        if (m_sizes.at(i)->isChecked())
            return i + 1;
    return 1;
}
