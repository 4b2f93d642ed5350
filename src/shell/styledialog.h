#pragma once

#include <QDialog>

class QRadioButton;

// "風格": one of the three skins. "確定" accepts with the checked style number.
class StyleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StyleDialog(int currentStyle, QWidget *parent = nullptr);

    // 10, 2 or 3.
    int chosenStyle() const;

private:
    QRadioButton *m_premiumBlack;
    QRadioButton *m_crystalBlue;
    QRadioButton *m_lavender;
};
