#pragma once

#include <QString>

class SimService;

// Commands an instructor types at the simulator's terminal (one per line; "help" lists them).
class InstructorConsole
{
public:
    explicit InstructorConsole(SimService &service) : m_service(service) {}
    // Runs one line and returns the answer to print.
    QString execute(const QString &line);

private:
    SimService &m_service;
};
