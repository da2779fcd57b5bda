#pragma once

class DatabaseManager;

// The one way the rest of the program reaches the database manager. The
// application object installs its manager after creating it (and nullptr
// before deleting it); tests install their own. Null before that.
DatabaseManager* GetDatabase();
void InstallDatabase(DatabaseManager* manager);
