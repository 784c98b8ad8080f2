#pragma once
// Prepared utterances made on demand, with a window of them kept around the chunk being spoken.

#include <Core/ReadAloudPlan.h>
#include <Core/ReadAloudSettings.h>
#include <map>
#include <memory>

// Another component that may have a chunk's text ready (held weakly by the cache).
class SpeechLookahead {
public:
    virtual ~SpeechLookahead() = default;
    virtual std::optional<QString> readyText(int index, const SpeechChunk &chunk) = 0;
};

// A lookahead that can ask for an interim text while it is still preparing a chunk.
class SpeechLookaheadFloats : public SpeechLookahead {
public:
    virtual bool isPending(int index, const SpeechChunk &chunk) = 0;
    virtual std::optional<QString> interim(int, const SpeechChunk &) { return std::nullopt; }
};

class ReadAloudPrepCache {
public:
    static constexpr int behind = 5;
    static constexpr int ahead = 10;

    ReadAloudPrepCache(ReadAloudPlan plan, ReadAloudSettings settings,
                       std::weak_ptr<SpeechLookahead> lookahead = {});

    const ReadAloudPlan &plan() const { return m_plan; }
    const ReadAloudSettings &settings() const { return m_settings; }
    int builds() const { return m_builds; }
    void setLookahead(std::weak_ptr<SpeechLookahead> lookahead) { m_lookahead = std::move(lookahead); }

    // The utterance of one chunk (a valid index of the plan), made when not held.
    PreparedUtterance prepared(int index);
    // Keeps the window [index - behind, index + ahead] and makes what it lacks.
    void fill(int around);
    // New settings drop every held utterance.
    void update(const ReadAloudSettings &settings);
    void invalidate(const QList<int> &indices);
    QList<int> preparedIndices() const;

private:
    PreparedUtterance make(int index);

    ReadAloudPlan m_plan;
    ReadAloudSettings m_settings;
    int m_builds = 0;
    std::map<int, PreparedUtterance> m_items;
    std::weak_ptr<SpeechLookahead> m_lookahead;
};
