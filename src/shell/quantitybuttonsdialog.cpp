#include "shell/quantitybuttonsdialog.h"

#include "session/inifile.h"
#include "shell/preferences.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

QuantityButtonsDialog::QuantityButtonsDialog(QString sysDatPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_path(std::move(sysDatPath))
{
    setObjectName(QStringLiteral("quantityButtonsDialog"));
    setWindowTitle(QStringLiteral("口數快捷設定"));
    IniFile ini(m_path);
    loadSettingsFile(ini);
    const QList<int> stored = loadQuantityButtons(ini);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const QStringList captions = {QStringLiteral("按鈕一"), QStringLiteral("按鈕二"), QStringLiteral("按鈕三"),
                                  QStringLiteral("按鈕四"), QStringLiteral("按鈕五")};
    auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this);
    for (int i = 0; i < QuantityButtonCount; ++i) {
        auto *label = new QLabel(captions.at(i), this);
        label->setAlignment(Qt::AlignCenter);
        auto *field = new QLineEdit(QString::number(stored.value(i, i + 1)), this);
        field->setObjectName(QStringLiteral("quantity%1Edit").arg(i + 1));
        field->setValidator(validator);
        field->setMaxLength(2);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(48);
        // Leaving a field empty (or 0) makes it 1 at once, as it will be saved.
        connect(field, &QLineEdit::editingFinished, field,
                [field] { field->setText(QString::number(quantityFromText(field->text()))); });
        grid->addWidget(label, 0, i);
        grid->addWidget(field, 1, i, Qt::AlignCenter);
        m_fields << field;
    }
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    auto *defaults = new QPushButton(QStringLiteral("還原預設值"), this);
    defaults->setObjectName(QStringLiteral("restoreDefaultsButton"));
    auto *save = new QPushButton(QStringLiteral("儲存設定並關閉"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *b : {defaults, save, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(defaults, &QPushButton::clicked, this, &QuantityButtonsDialog::restoreDefaults);
    connect(save, &QPushButton::clicked, this, &QuantityButtonsDialog::saveAndClose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QList<int> QuantityButtonsDialog::values() const
{
    QList<int> out;
    for (const QLineEdit *f : m_fields)
        out << quantityFromText(f->text());
    return out;
}

void QuantityButtonsDialog::restoreDefaults()
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields.at(i)->setText(QString::number(i + 1));
}

void QuantityButtonsDialog::saveAndClose()
{
    const QList<int> v = values();
    IniFile ini(m_path);
    loadSettingsFile(ini);
    writeQuantityButtons(ini, v);
    ini.save();
    emit saved(v);
    accept();
}
