#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct AppSettings;
class DatabaseManager;

// Base of the program's one application object: finds and reads config.ini,
// keeps the settings, the logged-in user's name, the start flag and start mode
// that steer main, and the database manager.
class Application
{
public:
    // Reads the basic settings (root and index-weight directories) and sets
    // the GBK codec of fixed 8-bit record texts.
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual void InitMarketData() = 0;
    virtual void InitStructures() = 0;

    // config.ini of the working directory, else of its parent; the path stays
    // set either way. False when neither exists.
    bool LocateConfigFile();
    // global/data_dir, global/app_pos and global/index_weight_dir (UTF-8).
    void ReadBasicSettings();
    // Every other key (read byte by byte as Latin-1), then the today override.
    void LoadSettings();
    // Creates the database manager from the built-in defaults and the settings,
    // installs it for GetDatabase() and connects it.
    void InitDatabase();

    const AppSettings* GetSettings() const { return settings.get(); }
    DatabaseManager* GetDatabase() const { return database.get(); }
    QString GetConfigPath() const { return configPath; }

    // The network thread reads the name while the GUI thread may set it.
    QString GetUserName() const
    {
        std::lock_guard<std::mutex> lock(userNameMutex);
        return userName;
    }
    void SetUserName(const QString& name)
    {
        std::lock_guard<std::mutex> lock(userNameMutex);
        userName = name;
    }

    bool IsStartupAllowed() const { return startupAllowed.load(); }
    // Written by the network thread when the server requires an update.
    void SetStartupAllowed(int allowed) { startupAllowed.store(allowed != 0); }

    // The trading mode: -1 until a login succeeds (0); 1 in research mode.
    // main builds the main window only when it is not -1. GUI thread.
    int32_t StartMode = -1;
    // The mode value of the last successful login (the second field of the
    // server's reply); 1 hides seven business menus and skips the start-of-day
    // prompt. GUI thread.
    int32_t ModeValue = 0;

private:
    mutable std::mutex userNameMutex;
    QString userName;
    std::atomic<bool> startupAllowed{true};
    QString configPath;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<DatabaseManager> database;
};
