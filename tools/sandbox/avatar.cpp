/*
 * Holds a small picture in the program itself, as base64 text, and turns that text back into the
 * raw image bytes on request. avatar_base64() owns the one copy of the text, and avatar_jpeg()
 * decodes it afresh at each call, so both forms come from the same data and no file is read at run
 * time.
 */
#include "avatar.h"

#include <openssl/evp.h>

namespace sandbox {

// A 96 x 96 JPEG portrait, as the login host sends the scanning user's picture.
const std::string& avatar_base64() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::string text =
        "/9j/4AAQSkZJRgABAQAAAQABAAD/"
        "2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYn"
        "KSopGR8tMC0oMCUoKSj/"
        "2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
        "KCgoKCgoKCj/wAARCABgAGADASIAAhEBAxEB/8QAGwAAAgMBAQEAAAAAAAAAAAAAAAUDBAcGCAL/"
        "xAA1EAABBAEDAgIGCAcAAAAA"
        "AAABAAIDBBEFMWEGIUGBBxITIjJRFCNxkaGxwdFDUnJzgpKy/8QAGgEAAgMBAQAAAAAAAAAAAAAABAUAAgMGAf/"
        "EACQRAAICAgIA"
        "BgMAAAAAAAAAAAACAQMEERIhBTFCUWFxEyJB/"
        "9oADAMBAAIRAxEAPwBIhCEIcaC+mtJUkUWVbjh4WbPEGiVyxUbCSvsQcJgyDhSC"
        "DhYzeELjiv2HC+HQkJuYOFG+DhSLyTjigtIXymMkO/"
        "ZVJIsLZXiQdq5UhQhC0MwU0MeSo2DLlfrsWbtqDStOUkkESuxQ8IrxphBE"
        "l1to1ppIY4OE40zpvVNRaHU6M0jDs/"
        "1fVaf8jgLtfR50pDZibqeoxh8WfqYnDs7B+IjxGfBaWAAAAMAeCIx8NrV5vOokYJjxrswP"
        "UOlNXoMc+zp8wYBkuYA8AclucJG+DhemFwnX/"
        "ScNirNqWnxtjsRgvlY0YEjfE4+Y35+1WvwprWWrneiPjxroxiWHhUpot09mi3S+"
        "ePdDVWi+"
        "6kRzR4KhTGwzdUHjDimCNuBVYnGSSuMlM67UvrBNKwWN0hGOpfrsTKvGqdYJpWCT3MPMdDd9PrtqUa9dmPVijawY4G"
        "FO"
        "lvTd5uoaNWmDsvDAx/Dh2P7+aZLqqmVkhl8grWgQQCCCAQdwUKC/"
        "ajpU5rMxxHE0uPPHmrTMLG5IYTrVQVdRtwN7iKV7AfsJCSWG"
        "bp7fe6aaSV5y97i4nklKLI3XK1PuegXIQTWG7pZOMFN7A3SuwN02okR5ChWKaVilFc4KZ13KXQTHYc1imlYpLXemVe"
        "RJ7lHmO513"
        "TetTaTOXR+/E/"
        "wCOMnsf2K0Gj1HptpgPtxC87tl93Hnt+KyGCXCtMn7bqmPn34v6r3HtIziEeOzV7ev6bWaS60x5GzY/eJ+7suD6"
        "p6hl1U+zYDFVactZnu4/MpI6ftuqs0ucq1/"
        "iN+THCeo+CSqJ5Fawd0rsndXJ5N0tsP3XtCizIcoWDuldg7phYdulk5yU4ogR5Ekb"
        "Dhyv13pcpoX4K2ddwD1txkeV5E009ktmdkNaN8srzhrGDJPkk+i1bGp34KdKMyWJneq1o/"
        "M8AdyV6H6Q6Yq9OUQyMCS48fXTkd3H"
        "5D5N4Qq4k2z8DrE5Wdx5HJ6N0BckY1+p2GVgf4bPfd5nYeWV01bonSIfjbPN/ckx/"
        "wA4XSoRqYFCenf2NI6OcsdF6PKMMilh5ZKT"
        "+eVzur+j6UNc/S7Yk8RFMMH/"
        "AGHbPkFoqF6+DQ3p19dEns87avVtadZfXvQvhmbu1w35B8RyEmnk3Xo7qLQ6evUHVrzM7mOQfFGf"
        "mD+nivO/"
        "VWlWtA1WajdHvt95jwO0jTs4cfrkINsP8U9dwLMuGrjf8FFh+"
        "6oPOXFSTPyVCiEXUCSxuUghCFoZmzegTR2uhvazM0F4"
        "d9Ghz4dgXH8WjP2rXlxPoabG3oCgY8es58pf/V7Rw/"
        "IBdsiUjSnU4aQtK69tghCFYJBCEKEBZz6cNGbc6ZbqcbR9IovGXeJjccEf"
        "eWn71oyRdeNjf0Xrgmx6v0OQjP8AMGkj8cKrRuNGOQkPUyz7HlhCEIY5M//Z";
    return text;
}

std::string avatar_jpeg() {
    const std::string& text = avatar_base64();
    // Four base64 characters give three bytes, so this is the largest size the decoder can write.
    // It must be allocated beforehand, since EVP_DecodeBlock writes through the bare pointer and
    // knows nothing of the string.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return {};
    // EVP_DecodeBlock counts whole groups of three and turns padding into zero bytes, which must
    // be cut off. "TQ==" decodes to length 3, has two '=' and so keeps 1 byte. The present text
    // ends without '=' and loses nothing.
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace sandbox
