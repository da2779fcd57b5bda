#pragma once

#include <cstdint>
#include <functional>

class Calendar;
class DatabaseManager;

// The one way the rest of the program reaches the database manager. The
// application object installs its manager after creating it (and nullptr
// before deleting it); tests install their own. Null before that.
DatabaseManager* GetDatabase();
void InstallDatabase(DatabaseManager* manager);

// The application's trading calendar ("CAL_CNY"), installed once it is loaded
// after login; null before that. The calendar stays owned by its installer.
Calendar* GetCalendar();
void InstallCalendar(Calendar* calendar);

// Tick subscription of an instrument on the main server link (message 4/1).
// The application object installs the sender when it builds its links; until
// then a subscription does nothing and answers -1.
int SubscribeTick(int64_t instrument);
void InstallTickSubscriber(std::function<int(int64_t)> subscriber);
