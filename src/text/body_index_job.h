#pragma once

#include "text/body_text_index.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class BodyScanner;
class QObject;

// Finishes a scan on a thread of its own and hands the batches to the owner's thread, a new
// one whenever a few milliseconds of work are done, so a view can show and scroll what is
// indexed while the rest is read. Destroying the job stops the thread and waits for it (a
// matter of microseconds: the scanner checks often); no batch is delivered after that.
class BodyIndexJob final {
public:
    using Deliver = std::function<void(BodyTextIndex::Batch&&)>;

    // Takes over `scanner`. `deliver` runs on `context`'s thread, never after the job is
    // gone. `context` must outlive the job (the view that owns it).
    BodyIndexJob(std::unique_ptr<BodyScanner> scanner, QObject* context, Deliver deliver);
    ~BodyIndexJob();
    BodyIndexJob(const BodyIndexJob&) = delete;
    BodyIndexJob& operator=(const BodyIndexJob&) = delete;

private:
    void _run(std::unique_ptr<BodyScanner> scanner);
    void _post(BodyTextIndex::Batch&& batch);

    QObject* _context;
    Deliver _deliver;
    // Shared with queued deliveries, which check it on the owner's thread.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::atomic_bool _cancel{false};
    std::thread _thread;
};
