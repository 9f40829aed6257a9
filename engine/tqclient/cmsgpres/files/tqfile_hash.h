// The SHA-512 of a download, made beside the transfer: the bytes written
// are copied into the blocks of a bounded ring that a thread of its own
// hashes, so that reading from the network, writing the file and hashing
// overlap instead of following one another. Where that thread cannot
// start, the bytes are hashed as they come.
#ifndef TQFILE_HASH_H
#define TQFILE_HASH_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include <openssl/evp.h>

#include "platform/tqos.h"

#define TQ_HASH_BLOCK (256u * 1024u) // bytes a block holds
#define TQ_HASH_BLOCKS 8u            // blocks in the ring: at most 2 MiB ahead of the digest

struct TQ_FILE_HASH {
    TQ_FILE_HASH() = default;
    TQ_FILE_HASH(const TQ_FILE_HASH &) = delete;
    TQ_FILE_HASH &operator=(const TQ_FILE_HASH &) = delete;
    // Stops the thread without a digest when finish() was not reached.
    ~TQ_FILE_HASH();

    // Starts the digest and its thread; false when the digest cannot be had.
    bool begin();
    // Queues a copy of the bytes (waiting while the ring is full); false
    // once the digest has failed.
    bool add(const void *data, size_t size);
    // Hashes what is left, ends the thread and gives the 64 bytes of the
    // digest; false when it failed.
    bool finish(unsigned char out[64]);

private:
    void run();
    static void thread(void *self);
    // Ends the thread; the block being filled is hashed first when `flush`.
    void stopThread(bool flush);

    EVP_MD_CTX *digest_ = nullptr;
    unsigned char *blocks_ = nullptr; // TQ_HASH_BLOCKS blocks
    uint32_t used_[TQ_HASH_BLOCKS] = {}; // bytes of each queued block
    uint32_t filled_ = 0;                // bytes in the block being filled (the adding thread's)
    // Under the lock: blocks queued for the thread are [head_, tail_) in
    // ring order, counted without wrapping; the one being filled is tail_.
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t head_ = 0, tail_ = 0;
    bool ending_ = false;   // no more blocks come: the thread leaves once the queue is empty
    bool failed_ = false;   // an update of the digest failed
    bool waiting_ = false;  // a side sleeps on `changed_`
    TQOS_THREAD thread_ = nullptr;
};

#endif
