#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Which view a response body is shown in first: the rule, apart from the views.
//
//   a picture type (image/*)  ─► picture; when Qt cannot read it, bytes if the body is not
//                                text, text otherwise (an SVG that does not draw is XML)
//   bytes that are not text   ─► binary (the hex view)
//   JSON                      ─► pretty when the user keeps Pretty on by default and a line
//                                is too long to read; text (as received) otherwise; the
//                                Pretty switch is offered
//   anything else             ─► text
namespace body_presentation {

enum class View { text, pretty, binary, picture };

struct Choice {
    View view = View::text;
    // What to show when `view` is picture and the bytes do not decode as one.
    View fallback = View::text;
    // Whether the user may switch between pretty and as received.
    bool prettyOffered = false;
    bool operator==(const Choice&) const = default;
};

// A body with its received bytes and content type; `text` is the body as decoded.
[[nodiscard]] Choice choose(QByteArrayView contentType, QByteArrayView raw, const QByteArray& text,
                            bool prettyByDefault);
// A body known only as text (a failed exchange's message).
[[nodiscard]] Choice chooseForText(const QByteArray& text, bool prettyByDefault);

// True when one of the first MiB's lines is longer than a thousand bytes: too long to
// read unindented.
[[nodiscard]] bool hasLongLine(const QByteArray& body);

}  // namespace body_presentation
