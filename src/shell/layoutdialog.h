#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>

class QRadioButton;

// "版面配置": four pictures of the window, one per layout; a click on a picture checks its
// "版面 A".."版面 D" button. "確定" accepts with the checked layout, "取消" rejects.
class LayoutDialog : public QDialog
{
    Q_OBJECT
public:
    // pictures: layouts 1..4 in order (missing ones show an empty frame).
    LayoutDialog(int currentLayout, const QList<QPixmap> &pictures, QWidget *parent = nullptr);

    // 1..4.
    int chosenLayout() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QRadioButton *> m_layouts;
    QList<QWidget *> m_pictures;
};
