#pragma once
// What each measurement algorithm of the analyzers produces, by name: its results, the signals it
// derives, the curves of its graphs and its status values. Nothing here computes; the custom-data
// items only look up result names by index to name the custom outputs of a result.
#include "foundation/EnumObjectList.h"

#include <map>
#include <string>

// A run of names in a static table; the table is never owned.
struct CAlgorithmInfoBlock
{
    int count = 0;
    const std::string* names = nullptr;
};

struct CAlgorithmSeriesBlock : CAlgorithmInfoBlock
{
    bool flag = false;
};

class CAlgorithmInterface
{
public:
    virtual ~CAlgorithmInterface() = default;

    virtual int GetResultCount() const;
    virtual std::string GetResultName(int index) const;
    virtual int GetSignalCount() const;
    virtual std::string GetSignalName(int index) const;
    virtual bool IsSeriesFlagged(unsigned long seriesId) const;
    virtual int GetSeriesNameCount(unsigned long seriesId) const;
    virtual std::string GetSeriesName(unsigned long seriesId, int index) const;
    virtual int GetStatusCount() const;
    virtual std::string GetStatusName(int index) const;
    virtual std::string GetAlgorithmName() const;
    virtual int GetAlgorithmId() const;

protected:
    explicit CAlgorithmInterface(int algorithmId) : algorithmId(algorithmId) {}

    int algorithmId;
};

class CAlgorithmInterfaceEx : public CAlgorithmInterface
{
public:
    // The series list owns its blocks and points at noSeries: neither survives a copy.
    CAlgorithmInterfaceEx(const CAlgorithmInterfaceEx&) = delete;
    CAlgorithmInterfaceEx& operator=(const CAlgorithmInterfaceEx&) = delete;

    int GetResultCount() const override;
    std::string GetResultName(int index) const override;
    int GetSignalCount() const override;
    std::string GetSignalName(int index) const override;
    bool IsSeriesFlagged(unsigned long seriesId) const override;
    int GetSeriesNameCount(unsigned long seriesId) const override;
    std::string GetSeriesName(unsigned long seriesId, int index) const override;

    class CSeriesList : public CEnumObjectList<unsigned long, const CAlgorithmSeriesBlock*>
    {
    public:
        explicit CSeriesList(const CAlgorithmSeriesBlock* noSeries);
        ~CSeriesList() override;
        CSeriesList(const CSeriesList&) = delete;
        CSeriesList& operator=(const CSeriesList&) = delete;

        // Takes the block; one stored under the same id before is deleted.
        void Store(unsigned long seriesId, const CAlgorithmSeriesBlock* block);
    };

protected:
    CAlgorithmInterfaceEx(int algorithmId, int resultCount, const std::string* resultNames, int signalCount,
                          const std::string* signalNames);

    virtual void AddSeries(unsigned long seriesId, int count, const std::string* names, bool flag);

    CAlgorithmInfoBlock results;
    CAlgorithmInfoBlock signals;
    CAlgorithmSeriesBlock noSeries;
    CSeriesList series;
};

class CAlgorithmInterfaceBlank : public CAlgorithmInterfaceEx
{
public:
    CAlgorithmInterfaceBlank();
    int GetStatusCount() const override;
};

class CAlgorithmInterfaceBtfBase : public CAlgorithmInterfaceEx
{
protected:
    CAlgorithmInterfaceBtfBase(int algorithmId, int resultCount);
};

class CAlgorithmInterfaceBtfA : public CAlgorithmInterfaceBtfBase
{
public:
    CAlgorithmInterfaceBtfA();
};

class CAlgorithmInterfaceBtfB : public CAlgorithmInterfaceBtfBase
{
public:
    CAlgorithmInterfaceBtfB();
};

class CAlgorithmInterfacePallixBase : public CAlgorithmInterfaceEx
{
public:
    virtual int GetExtraOutputCount() const;
    virtual std::string GetExtraOutputName(int index) const;

protected:
    CAlgorithmInterfacePallixBase(int algorithmId, int resultCount, const std::string* resultNames,
                                  int signalCount);
};

class CAlgorithmInterfacePallixRef : public CAlgorithmInterfacePallixBase
{
public:
    CAlgorithmInterfacePallixRef();
};

class CAlgorithmInterfacePallixSig : public CAlgorithmInterfacePallixBase
{
public:
    CAlgorithmInterfacePallixSig();
    int GetExtraOutputCount() const override;
    std::string GetExtraOutputName(int index) const override;
};

class CAlgorithmInterfaceMheFys : public CAlgorithmInterfaceEx
{
public:
    CAlgorithmInterfaceMheFys();
};

class CAlgorithmInterfaceMheMat : public CAlgorithmInterfaceEx
{
public:
    CAlgorithmInterfaceMheMat();
};

class CAlgorithmInterfaceNoise : public CAlgorithmInterfaceEx
{
public:
    CAlgorithmInterfaceNoise();
};

class CAlgorithmInterfaceTurbi2 : public CAlgorithmInterfaceEx
{
public:
    // Turbi2, Turbi2M and Turbi2C share one result table and differ in how much of it they fill.
    CAlgorithmInterfaceTurbi2(int algorithmId, int resultCount);

protected:
    CAlgorithmInterfaceTurbi2(int algorithmId, int resultCount, const std::string* resultNames);
};

class CAlgorithmInterfaceTurbi2QC : public CAlgorithmInterfaceTurbi2
{
public:
    explicit CAlgorithmInterfaceTurbi2QC(int resultCount);
    int GetStatusCount() const override;
};

// The descriptors themselves, built at start-up and only read afterwards.
namespace AlgorithmDescriptors
{
extern const CAlgorithmInterfaceBlank Blank;
extern const CAlgorithmInterfaceBtfA BtfRef;
extern const CAlgorithmInterfaceBtfB BtfSig;
extern const CAlgorithmInterfacePallixRef PallixRef;
extern const CAlgorithmInterfacePallixSig PallixSig;
extern const CAlgorithmInterfaceMheFys MheFys;
extern const CAlgorithmInterfaceMheMat MheMat;
extern const CAlgorithmInterfaceNoise Noise;
// The fibrinogen tests' descriptor.
extern const CAlgorithmInterfaceTurbi2 Turbi2;
extern const CAlgorithmInterfaceTurbi2 Turbi2M;
// The fibrinogen calibration's descriptor.
extern const CAlgorithmInterfaceTurbi2 Turbi2C;
extern const CAlgorithmInterfaceTurbi2QC Turbi2QC3;
extern const CAlgorithmInterfaceTurbi2QC Turbi2QC4;
} // namespace AlgorithmDescriptors
