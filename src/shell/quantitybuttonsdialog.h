#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;

// "口數快捷設定": the five quick-quantity captions (section "QtyBtn" of Sys.dat). Fields take one or
// two digits; a field left empty becomes 1. "還原預設值" puts 1..5 into the fields without saving,
// "儲存設定並關閉" writes the section and reports the values, "關閉" closes without writing.
class QuantityButtonsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QuantityButtonsDialog(QString sysDatPath, QWidget *parent = nullptr);

    // The fields as they would be saved (empty = 1).
    QList<int> values() const;

signals:
    void saved(const QList<int> &values);

private:
    void restoreDefaults();
    void saveAndClose();

    QString m_path;
    QList<QLineEdit *> m_fields;
};
