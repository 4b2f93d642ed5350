#pragma once

#include <QDialog>
#include <QList>

class QRadioButton;

// "字型大小": settings 1..4 ("小" to "超大"), each label drawn in the size it names.
class FontSizeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FontSizeDialog(int currentSetting, QWidget *parent = nullptr);

    // 1..4.
    int chosenSetting() const;

private:
    QList<QRadioButton *> m_sizes;
};
