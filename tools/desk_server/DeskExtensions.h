#pragma once

// The server side of the window subsystems' messages. Each subsystem keeps its
// handlers, tables and demo rows in a file of its own (DeskProducts.cpp,
// DeskMarketData.cpp, ...) and adds them to one table here, so the session's
// dispatch never grows a case per subsystem.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class DeskServerCore;
class DeskSession;
class QSqlDatabase;

struct DeskHandlers
{
    // A request's payload: the frame's own bytes, or a fragmented request joined.
    using Handler = std::function<void(DeskSession& session, const QByteArray& payload)>;
    // Fills an open database with a subsystem's tables and demo rows. Runs on
    // the database thread when a file is opened (also for files made earlier:
    // it must leave existing tables and rows alone). False with a reason on failure.
    using DemoData = std::function<bool(QSqlDatabase& db, QString* error)>;

    // Keyed by type * 256 + subtype.
    std::map<int, Handler> plain;
    std::map<int, Handler> fragmented;
    std::vector<DemoData> demoData;

    void On(int type, int subtype, Handler handler) { plain[type * 256 + subtype] = std::move(handler); }
    void OnFragmented(int type, int subtype, Handler handler)
    {
        fragmented[type * 256 + subtype] = std::move(handler);
    }
};

// Built once, on first use, from every subsystem's Add… function.
const DeskHandlers& Extensions();

// One per subsystem file.
void AddProductsHandlers(DeskHandlers& handlers);
void AddMarketDataHandlers(DeskHandlers& handlers);
void AddRefDataHandlers(DeskHandlers& handlers);
void AddQuotesHandlers(DeskHandlers& handlers);
void AddTradingHandlers(DeskHandlers& handlers);
void AddDeskRiskHandlers(DeskHandlers& handlers);
void AddAdminHandlers(DeskHandlers& handlers);
