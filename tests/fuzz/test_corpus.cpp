#include "fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

// Every saved input of every target (seeds and every input that once failed)
// goes through its target again; a broken rule aborts naming the file first.
TEST(Corpus, EveryInputKeepsItsTargetsRules)
{
    Fuzz::Init();
    const QDir root(QStringLiteral(VELK_CORPUS_DIR));
    int replayed = 0;
    for (const Fuzz::NamedTarget& target : Fuzz::Targets()) {
        const QDir dir(root.filePath(QString::fromLatin1(target.name)));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << target.name << " has no corpus";
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "replaying %s/%s\n", target.name, name.toUtf8().constData());
            target.run(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
