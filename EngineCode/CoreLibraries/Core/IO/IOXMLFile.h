#pragma once
// A TinyXML document whose file name is an engine path: loads resolve the name along the search
// paths and read the bytes through an IOBuffer; saves resolve for writing (creating the folders)
// and replace the file atomically. Parse errors stay in TinyXML's error state (Error, ErrorDesc,
// ErrorRow, ErrorCol); LoadFile and Parse do not fold them into their result. Text nesting
// deeper than k_XmlMaxDepth is refused before TinyXML sees it (TinyXML's generic error); a text
// without a root element, or with text left after it, is an error too (see XmlParse).
// One thread at a time.

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include <string>

class IOBase;

class IOXMLFile : public TiXmlDocument
{
public:
    IOXMLFile();
    // Resolves the path (search paths, else as given) into the document's name; reads nothing.
    explicit IOXMLFile(const char* path);
    explicit IOXMLFile(const std::string& path) : IOXMLFile(path.c_str()) {}
    ~IOXMLFile() override;

    // Empties the document, then loads and parses the file; true when it was read and handed
    // to the parser. Paths of 1014 characters or more are refused.
    bool LoadFile(const char* path);
    bool LoadFile(const std::string& path) { return LoadFile(path.c_str()); }
    bool LoadFile();
    // Replaces the content by the parse of the stream's bytes from its position to its end;
    // false only when no bytes are left (the document is then unchanged).
    bool Parse(IOBase& stream);
    // Writes the printed document (with the UTF-8 mark when the document asks for it).
    bool SaveFile(const char* path) const;

    using TiXmlDocument::Parse;
};
