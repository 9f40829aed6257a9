// The digest of a download beside its transfer (tqfile_hash.h). The
// transfer's thread fills the block at the ring's tail and queues it when
// full; the hashing thread takes blocks from the head. Each side sleeps
// only when the ring is full or empty, and is woken only then.
#include "tqfile_hash.h"

#include <string.h>

TQ_FILE_HASH::~TQ_FILE_HASH()
{
    stopThread(false);
    EVP_MD_CTX_free(digest_);
    tqOsHeapFree(blocks_);
}

bool TQ_FILE_HASH::begin()
{
    digest_ = EVP_MD_CTX_new();
    if (!digest_ || EVP_DigestInit_ex(digest_, EVP_sha512(), nullptr) != 1) return false;
    blocks_ = static_cast<unsigned char *>(tqOsHeapAlloc(TQ_HASH_BLOCK * TQ_HASH_BLOCKS));
    if (blocks_) thread_ = tqOsThreadStart(thread, this, 64 * 1024);
    return true;
}

void TQ_FILE_HASH::thread(void *self) { static_cast<TQ_FILE_HASH *>(self)->run(); }

void TQ_FILE_HASH::run()
{
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        if (head_ == tail_) {
            if (ending_) break;
            waiting_ = true;
            changed_.wait(g);
            continue;
        }
        uint32_t at = (uint32_t)(head_ % TQ_HASH_BLOCKS), n = used_[at];
        bool fine = !failed_;
        g.unlock();
        if (fine && EVP_DigestUpdate(digest_, blocks_ + (size_t)at * TQ_HASH_BLOCK, n) != 1) fine = false;
        g.lock();
        if (!fine) failed_ = true;
        head_++;
        if (waiting_) {
            waiting_ = false;
            changed_.notify_all();
        }
    }
}

bool TQ_FILE_HASH::add(const void *data, size_t size)
{
    if (!thread_) return EVP_DigestUpdate(digest_, data, size) == 1;
    const unsigned char *from = static_cast<const unsigned char *>(data);
    std::unique_lock<std::mutex> g(lock_);
    while (size) {
        if (failed_) return false;
        if (tail_ - head_ >= TQ_HASH_BLOCKS) { // the ring is full
            waiting_ = true;
            changed_.wait(g);
            continue;
        }
        uint32_t at = (uint32_t)(tail_ % TQ_HASH_BLOCKS);
        size_t n = TQ_HASH_BLOCK - filled_;
        if (n > size) n = size;
        // The block at the tail is this thread's alone until it is queued.
        g.unlock();
        memcpy(blocks_ + (size_t)at * TQ_HASH_BLOCK + filled_, from, n);
        g.lock();
        filled_ += (uint32_t)n;
        from += n;
        size -= n;
        if (filled_ == TQ_HASH_BLOCK) {
            used_[at] = filled_;
            filled_ = 0;
            tail_++;
            if (waiting_) {
                waiting_ = false;
                changed_.notify_all();
            }
        }
    }
    return !failed_;
}

void TQ_FILE_HASH::stopThread(bool flush)
{
    if (!thread_) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!flush) {
            failed_ = true; // what is queued is dropped
        } else if (filled_) {
            used_[tail_ % TQ_HASH_BLOCKS] = filled_;
            filled_ = 0;
            tail_++;
        }
        ending_ = true;
        changed_.notify_all();
    }
    tqOsThreadJoin(thread_);
    tqOsThreadClose(thread_);
    thread_ = nullptr;
}

bool TQ_FILE_HASH::finish(unsigned char out[64])
{
    stopThread(true);
    unsigned int size = 0;
    return !failed_ && EVP_DigestFinal_ex(digest_, out, &size) == 1 && size == 64;
}
