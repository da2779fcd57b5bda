#pragma once

// Product word of the start counter file and product identifier of the updater.
inline constexpr const char* kProductWord = "Velk";
inline constexpr const char* kProductId = "VELK_PERSONAL";

// Version shown in window titles and sent with the version check.
inline constexpr const char* kAppVersion = "1.0.1";
// Title text of the start and login dialogs (followed by " V" and the version).
inline constexpr const char* kProductTitle = "Velk Personal 场外衍生品工作站";
// Maker's name on the login dialog.
inline constexpr const char* kMakerName = "Velk Financial Technology";
// File names of the program and of the update program in the installation directory.
inline constexpr const char* kProgramFileName = "Velk_Personal";
inline constexpr const char* kUpdaterFileName = "UPDATER";
