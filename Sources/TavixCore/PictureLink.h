#pragma once
// Links of the form tavix-picture://b/12.png: the picture of block 12 of the finished book ("b")
// or of the early preview ("p").

#include <QString>
#include <QUrl>
#include <optional>

struct PictureLink {
    enum class Part { book, preview };

    struct Parsed {
        Part part;
        int block;
        friend bool operator==(const Parsed &, const Parsed &) = default;
    };

    static constexpr const char *scheme = "tavix-picture";

    static QString rawValue(Part part);
    static std::optional<Part> part(const QString &rawValue);

    static QString source(int block, Part part);
    static std::optional<Parsed> parse(const QUrl &url);
};
