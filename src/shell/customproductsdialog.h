#pragma once

#include "protocol/recordstore.h"

#include <QDialog>
#include <QStringList>

class QListWidget;

// "自選商品設定": one checkable entry per class code of the product master ("code=short name"),
// checked when CustSTK.dat names it. "儲存" replaces the file with the checked codes in list
// order and reports them; a failed save just closes. "關閉" closes without saving.
class CustomProductsDialog : public QDialog
{
    Q_OBJECT
public:
    CustomProductsDialog(const Store<ProductMasterRecord> &master, QString listPath, QWidget *parent = nullptr);

    QStringList checkedClassCodes() const;

signals:
    void saved(const QStringList &classCodes);

private:
    void setAllChecked(bool on);
    void saveAndClose();

    QString m_path;
    QListWidget *m_list;
};
