// A small PNG writer: 8-bit RGB, stored (uncompressed) deflate blocks,
// CRC-32 per chunk and Adler-32 over the image data.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "winbench.h"

namespace {

// Starts and ends by inverting crc, so a result can be passed back in as crc to go on over more
// bytes. The table is filled on the first call only.
uint32_t Crc32(const unsigned char *p, size_t n, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Both sums start from fixed values, a at 1 and b at 0, so one zero byte gives a = 1, b = 1 and a
// result of 0x00010001.
uint32_t Adler32(const std::vector<unsigned char> &d)
{
    uint32_t a = 1, b = 0;
    for (unsigned char c : d) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void Put32(std::vector<unsigned char> &out, uint32_t v)
{
    out.push_back((unsigned char)(v >> 24));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

// The length counts the data alone, while the CRC covers the four type letters and the data. That
// is why both are joined in body first.
void Chunk(std::vector<unsigned char> &out, const char *type, const std::vector<unsigned char> &data)
{
    Put32(out, (uint32_t)data.size());
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(body.data(), body.size()));
}

} // namespace

namespace wb {

// rgb must hold width * height * 3 bytes, top row first and without padding between rows. False
// means an empty size, a file that did not open, or a failed write or close.
bool WritePng(const std::string &path, int width, int height, const unsigned char *rgb)
{
    if (width <= 0 || height <= 0) return false;
    std::vector<unsigned char> raw;
    raw.reserve((size_t)height * ((size_t)width * 3 + 1));
    for (int y = 0; y < height; y++) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), rgb + (size_t)y * width * 3, rgb + (size_t)(y + 1) * width * 3);
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        size_t len = raw.size() - pos;
        // A stored block's length field has 16 bits. A 200 x 200 picture has 200 * 601 = 120200
        // raw bytes and so becomes blocks of 65535 and 54665 bytes, only the second marked last.
        if (len > 65535) len = 65535;
        bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back((unsigned char)len);
        z.push_back((unsigned char)(len >> 8));
        z.push_back((unsigned char)~len);
        z.push_back((unsigned char)(~len >> 8));
        z.insert(z.end(), raw.begin() + (long)pos, raw.begin() + (long)(pos + len));
        pos += len;
    } while (pos < raw.size());
    Put32(z, Adler32(raw));

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> ihdr;
    Put32(ihdr, (uint32_t)width);
    Put32(ihdr, (uint32_t)height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands first so that the file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

} // namespace wb
