/*
 * Runs a scanner on a worker thread and posts its batches to the context's event loop. Two flags
 * end the work: an atomic one stops the worker, and a plain shared one, touched only on the
 * owner's thread, silences deliveries already queued. The job must therefore be destroyed on the
 * context's thread.
 */
#include "text/body_index_job.h"

#include "text/body_scanner.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>

namespace {

// Work done between deliveries: enough that the owner's thread is not flooded with small
// batches, little enough that the scroll range grows smoothly.
constexpr qint64 kSliceBytes = 4 << 20;
constexpr qint64 kDeliverEveryMs = 25;

}  // namespace

BodyIndexJob::BodyIndexJob(std::unique_ptr<BodyScanner> scanner, QObject* context, Deliver deliver)
    : _context(context), _deliver(std::move(deliver)) {
    // Started in the body, once every member the worker uses is initialised.
    _thread = std::thread([this, s = std::move(scanner)]() mutable { _run(std::move(s)); });
}

BodyIndexJob::~BodyIndexJob() {
    *_alive = false;
    _cancel.store(true, std::memory_order_relaxed);
    _thread.join();
}

void BodyIndexJob::_run(std::unique_ptr<BodyScanner> scanner) {
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    while (!scanner->atEnd()) {
        // Taking the first line whole guarantees progress even when it is longer than a slice.
        scanner->scan(kSliceBytes, true, &_cancel);
        if (_cancel.load(std::memory_order_relaxed)) return;
        if (scanner->atEnd() || sinceDelivery.elapsed() >= kDeliverEveryMs) {
            _post(scanner->takeBatch());
            sinceDelivery.restart();
        }
    }
}

void BodyIndexJob::_post(BodyTextIndex::Batch&& batch) {
    // The pointer lets the non-mutable lambda move the batch out.
    auto shared = std::make_shared<BodyTextIndex::Batch>(std::move(batch));
    QMetaObject::invokeMethod(
        _context,
        [alive = _alive, deliver = _deliver, shared]() {
            if (*alive) deliver(std::move(*shared));
        },
        Qt::QueuedConnection);
}
