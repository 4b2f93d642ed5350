#pragma once

// Finds the trading views' controls by object name; a missing control ends the test run with
// its name, so a renamed widget never turns into a null pointer.

#include "trading/orderentry.h"
#include "trading/tradinghost.h"

#include <QObject>
#include <QTabWidget>
#include <QWidget>
#include <QtGlobal>

namespace tradingwidgets {

template<class T>
T *findIn(std::initializer_list<const QObject *> roots, const char *name)
{
    for (const QObject *r : roots)
        if (r)
            if (T *c = r->findChild<T *>(QLatin1String(name)))
                return c;
    qFatal("no control named %s", name);
    return nullptr;
}

} // namespace tradingwidgets

template<class T>
T *child(const QObject *o, const char *name)
{
    return tradingwidgets::findIn<T>({o}, name);
}

template<class T>
T *child(const QObject &o, const char *name)
{
    return tradingwidgets::findIn<T>({&o}, name);
}

// The order bar's controls move between the side bar and the bottom bar; its timers belong to it.
template<class T>
T *child(const OrderEntry *e, const char *name)
{
    return tradingwidgets::findIn<T>({e->sideOrderBar(), e->bottomOrderBar(), e}, name);
}

// The host's own controls: the account panel, the three list pages, the chart-side panels.
template<class T>
T *child(TradingHost *h, const char *name)
{
    return tradingwidgets::findIn<T>({h->accountPanel(), h->ordersPage(), h->openPage(), h->closedPage(),
                                      h->chartPanel(0), h->chartPanel(1), h}, name);
}

template<class T>
T *child(TradingHost &h, const char *name)
{
    return child<T>(&h, name);
}
