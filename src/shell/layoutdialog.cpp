#include "shell/layoutdialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int PictureWidth = 240;
constexpr int PictureHeight = 150;
} // namespace

LayoutDialog::LayoutDialog(int currentLayout, const QList<QPixmap> &pictures, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("layoutDialog"));
    setWindowTitle(QStringLiteral("版面配置"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const QString letters = QStringLiteral("ABCD");
    for (int i = 0; i < 4; ++i) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("layout%1Picture").arg(letters.at(i)));
        picture->setFixedSize(PictureWidth, PictureHeight);
        picture->setFrameShape(QFrame::Box);
        picture->setAlignment(Qt::AlignCenter);
        picture->setCursor(Qt::PointingHandCursor);
        if (i < pictures.size() && !pictures.at(i).isNull())
            picture->setPixmap(pictures.at(i).scaled(PictureWidth - 4, PictureHeight - 4, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
        picture->installEventFilter(this);
        auto *radio = new QRadioButton(QStringLiteral("版面 %1").arg(letters.at(i)), this);
        radio->setObjectName(QStringLiteral("layout%1Radio").arg(letters.at(i)));
        auto *cell = new QVBoxLayout;
        cell->addWidget(picture);
        cell->addWidget(radio, 0, Qt::AlignHCenter);
        grid->addLayout(cell, i / 2, i % 2);
        m_pictures << picture;
        m_layouts << radio;
    }
    m_layouts.at(currentLayout >= 1 && currentLayout <= 4 ? currentLayout - 1 : 1)->setChecked(true);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int LayoutDialog::chosenLayout() const
{
    for (int i = 0; i < m_layouts.size(); ++i)
        if (m_layouts.at(i)->isChecked())
            return i + 1;
    return 2;
}

bool LayoutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const int i = m_pictures.indexOf(static_cast<QWidget *>(watched));
        if (i >= 0) {
            m_layouts.at(i)->setChecked(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
