/*
 * Starts the FreeType library and a stroker, then opens each font file as a face owned by m_faces,
 * and fills the font set. Ordinary files go into the face groups and the fallback groups;
 * last-resort files go into the face groups and the last-resort groups. Release frees the faces,
 * then the stroker, then the library. It runs both from the destructor and when the constructor
 * fails partway.
 */
#include "TestFonts.h"

#include <stdexcept>

namespace tv::test
{

TestFonts::TestFonts(const std::vector<std::string>& files, const std::vector<std::string>& lastResort)
{
    if (FT_Init_FreeType(&m_library) != 0)
        throw std::runtime_error("FreeType did not start");
    if (FT_Stroker_New(m_library, &m_stroker) != 0)
    {
        // The destructor does not run when the constructor throws, so the library is freed here by
        // hand.
        FT_Done_FreeType(m_library);
        throw std::runtime_error("no FreeType stroker");
    }
    try
    {
        for (const std::string& file : files)
        {
            graphics::FontFace* face = Open(file);
            m_set.faceGroups.push_back({face});
            m_set.fallbackGroups.push_back({face});
        }
        for (const std::string& file : lastResort)
        {
            graphics::FontFace* face = Open(file);
            m_set.faceGroups.push_back({face});
            m_set.lastResortGroups.push_back({face});
        }
    }
    catch (...)
    {
        // Closes the faces opened before the failing file, then the stroker and the library,
        // before the exception goes on.
        Release();
        throw;
    }
    if (!m_set.faceGroups.empty())
        m_set.MakeCurrent(m_set.faceGroups.front());
}

TestFonts::~TestFonts()
{
    Release();
}

void TestFonts::Release()
{
    // Faces go before the library, because FT_Done_FreeType also discards every face it made,
    // which would leave these handles dangling.
    for (auto& face : m_faces)
        FT_Done_Face(face->face);
    m_faces.clear();
    if (m_stroker != nullptr)
        FT_Stroker_Done(m_stroker);
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
    m_stroker = nullptr;
    m_library = nullptr;
}

graphics::FontFace* TestFonts::Open(const std::string& file)
{
    FT_Face ft = nullptr;
    if (FT_New_Face(m_library, file.c_str(), 0, &ft) != 0)
        throw std::runtime_error("cannot load the font " + file + " (scripts/install-deps installs it)");
    auto face = std::make_unique<graphics::FontFace>();
    face->face = ft;
    // The id is taken before the push, so the first file gets id 1, the second 2, and so on.
    face->id = static_cast<int32_t>(m_faces.size()) + 1;
    m_faces.push_back(std::move(face));
    return m_faces.back().get();
}

} // namespace tv::test
