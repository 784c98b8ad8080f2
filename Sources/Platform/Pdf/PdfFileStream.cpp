#include "PdfFileStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t blockSize = 64 * 1024;

struct Block {
    int fd;
    int64_t start = 0; // where in the file `bytes` begins
    size_t length = 0;
    unsigned char bytes[blockSize];
};

// The engine's `pos` is the file offset just past the bytes it holds (`wp`).
int next(fz_context *ctx, fz_stream *stm, size_t)
{
    auto *block = static_cast<Block *>(stm->state);
    ssize_t n;
    do
        n = ::pread(block->fd, block->bytes, blockSize, stm->pos);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", std::strerror(errno));
    block->start = stm->pos;
    block->length = size_t(n);
    stm->rp = block->bytes;
    stm->wp = block->bytes + n;
    stm->pos += n;
    if (n == 0)
        return EOF;
    return *stm->rp++;
}

void seek(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    auto *block = static_cast<Block *>(stm->state);
    if (whence == SEEK_CUR) {
        offset += stm->pos - (stm->wp - stm->rp);
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (::fstat(block->fd, &st) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
        offset += st.st_size;
    }
    if (offset < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek to a negative offset");
    if (offset >= block->start && offset < block->start + int64_t(block->length)) {
        stm->rp = block->bytes + (offset - block->start);
        stm->wp = block->bytes + block->length;
        stm->pos = block->start + int64_t(block->length);
        return;
    }
    stm->rp = stm->wp = block->bytes;
    stm->pos = offset;
}

void drop(fz_context *ctx, void *state)
{
    fz_free(ctx, state);
}

} // namespace

fz_stream *PdfEngine::openFileStream(fz_context *ctx, int fd)
{
    auto *block = static_cast<Block *>(fz_malloc(ctx, sizeof(Block)));
    block->fd = fd;
    block->start = 0;
    block->length = 0;
    fz_stream *stm = fz_new_stream(ctx, block, next, drop);
    stm->seek = seek;
    return stm;
}
