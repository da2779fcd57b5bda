#pragma once

class QApplication;
class QObject;

// Dates read the desk's way in every window: the Chinese locale (month and day
// names of calendars) and "yyyy-MM-dd" in date editors that keep the locale's
// short format. Run once, right after the QApplication exists. Answers the
// event filter that does it (the application owns it; deleting it stops it).
QObject* UseChineseDates(QApplication& app);
