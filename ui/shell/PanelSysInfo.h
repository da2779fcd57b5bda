#pragma once

#include "app/records/SysInfo.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <tuple>

class QComboBox;
class QPushButton;
class QTableWidget;
class SpeakManager;

// The system-message viewer: every message posted through SysInfo::Post, in a
// table with level and category filters, newest time of day on top; with the
// speech switch on, each arriving message is also read aloud. The viewer
// installs itself as the process's viewer when built; posts from any thread
// reach it through SigUpdateSysInfo, queued to its own thread.
class PanelSysInfo : public QWidget
{
    Q_OBJECT

public:
    explicit PanelSysInfo(QWidget* parent = nullptr);
    // The same, reading aloud through the given speech queue (tests use a
    // queue with a voice of their own).
    PanelSysInfo(QWidget* parent, SpeakManager& speech);
    // Withdraws itself: posts after this never reach it.
    ~PanelSysInfo() override;

    // The viewer that posts reach; null when none exists.
    static PanelSysInfo* Instance();

    void SetSpeechEnabled(bool on) { speechEnabled = on; }
    bool IsSpeechEnabled() const { return speechEnabled; }

    QTableWidget* Table() const { return table; }
    QComboBox* LevelFilter() const { return comboLevel; }
    QComboBox* TypeFilter() const { return comboType; }
    QPushButton* RefreshButton() const { return buttonRefresh; }

    // Names shown in the "级别" and "服务器" columns; "-" outside the tables.
    static QString LevelName(int32_t level);
    static QString SourceName(int source);

signals:
    void SigUpdateSysInfo(SysInfo info);

public slots:
    void SlotUpdateSysInfo(SysInfo info);
    void on_combo_level_IndexChanged(int index);
    void on_combo_type_IndexChanged(int index);
    void on_pushButton_refresh_clicked();

private:
    struct Relay;

    void Build();
    bool Admits(const SysInfo& info) const;
    void Refill(bool filtered);
    void WriteRow(int row, const SysInfo& info);

    QTableWidget* table = nullptr;
    QComboBox* comboLevel = nullptr;
    QComboBox* comboType = nullptr;
    QPushButton* buttonRefresh = nullptr;
    bool speechEnabled = false;
    SpeakManager& speech;
    std::shared_ptr<Relay> relay;
    // Keys of the messages the last refill listed: a message whose queued
    // delivery arrives after that refill is already in the table.
    using MessageKey = std::tuple<int32_t, int32_t, uint16_t>;  // date, ms of day, sequence
    static MessageKey KeyOf(const SysInfo& info);
    std::set<MessageKey> listedByRefill;
};
