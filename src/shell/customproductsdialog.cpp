#include "shell/customproductsdialog.h"

#include "market/boardlogic.h"
#include "shell/preferences.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CustomProductsDialog::CustomProductsDialog(const Store<ProductMasterRecord> &master, QString listPath, QWidget *parent)
    : QDialog(parent), m_path(std::move(listPath))
{
    setObjectName(QStringLiteral("customProductsDialog"));
    setWindowTitle(QStringLiteral("自選商品設定"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("productList"));
    layout->addWidget(m_list, 1);

    const QStringList stored = loadCustomProducts(m_path);
    QStringList seen;
    for (int i = 0; i < master.count(); ++i) {
        const ProductMasterRecord p = master.at(i);
        const QString code = p.classCode().trimmed();
        if (code.isEmpty() || seen.contains(code))
            continue; // the first product of a class names it
        seen << code;
        auto *item = new QListWidgetItem(code + QLatin1Char('=') + shortProductName(p.productName()), m_list);
        item->setData(Qt::UserRole, code);
        // Not user-checkable: the click handler below toggles, or a click on the box would toggle twice.
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(stored.contains(code) ? Qt::Checked : Qt::Unchecked);
    }
    // A click anywhere on the entry toggles it, not only on the box.
    connect(m_list, &QListWidget::itemClicked, this, [](QListWidgetItem *item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("選擇全部"), this);
    all->setObjectName(QStringLiteral("checkAllButton"));
    auto *none = new QPushButton(QStringLiteral("全部取消"), this);
    none->setObjectName(QStringLiteral("uncheckAllButton"));
    auto *save = new QPushButton(QStringLiteral("儲存"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *b : {all, none, save, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    connect(save, &QPushButton::clicked, this, &CustomProductsDialog::saveAndClose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 420);
}

QStringList CustomProductsDialog::checkedClassCodes() const
{
    QStringList codes;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            codes << m_list->item(i)->data(Qt::UserRole).toString();
    return codes;
}

void CustomProductsDialog::setAllChecked(bool on)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CustomProductsDialog::saveAndClose()
{
    const QStringList codes = checkedClassCodes();
    if (saveCustomProducts(m_path, codes))
        emit saved(codes);
    accept();
}
