#pragma once

#include <QString>

#include <functional>
#include <optional>

class SimService;

// Commands an instructor types at the simulator's terminal (one per line; "help" lists them).
class InstructorConsole
{
public:
    explicit InstructorConsole(SimService &service) : m_service(service) {}
    // Runs one line and returns the answer to print.
    QString execute(const QString &line);
    // Commands added by other parts of the simulator (the classroom's "report"); asked before
    // a command is called unknown, with the help line to list.
    using Extension = std::function<std::optional<QString>(const QString &command, const QString &rest)>;
    void setExtension(Extension extension, const QString &helpLines);

private:
    SimService &m_service;
    Extension m_extension;
    QString m_extensionHelp;
};
