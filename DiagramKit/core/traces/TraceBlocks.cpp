/*
 * Feeds measured blocks through a trace: ProcessData keeps the raw points in a ring, lets dynamic
 * filters rework the block, writes the result into the series and then runs the static filters
 * over it. FilterParametersUpdated repeats the later stages from the ring, so the ring has to hold
 * unfiltered points. The filter list set up by LoadFilters fixes the order in which filters run.
 * Block arguments travel by reference, so size, offset, count and the arrays may differ after the
 * dynamic filters. The rest saves the points to a file, builds the trace menu and copies settings
 * between traces.
 */
#include "DiagramKit/Trace.h"

#include "traces/TraceHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- filter list

unsigned CTrace::FilterListSize()
{
    return static_cast<unsigned>(std::size(kFilterOrder));
}

std::string CTrace::FilterName(unsigned index)
{
    // An index past the table gives an empty name instead of reading beyond kFilterOrder.
    return index < FilterListSize() ? kFilterOrder[index] : "";
}

// Instances go back to the factory that made them, last in the list first. The dynamic flag is
// reset with the list because ProcessDynFilters relies on it to skip its filter pass.
void CTrace::DestroyFilters()
{
    for (auto it = m_Filters.rbegin(); it != m_Filters.rend(); ++it)
        if (m_FilterFactory)
            m_FilterFactory->DestroyInstance(it->filter);
    m_Filters.clear();
    m_HasDynamicFilters = false;
}

// Takes class names separated by '|' and creates the factory classes that match, ignoring case.
// Names the factory does not know are passed over without an error. New filters are added to those
// already in m_Filters.
int CTrace::LoadFilters(const std::string& included)
{
    std::vector<std::string> items;
    if (!included.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = included.find('|', start);
            // For "A||B" this yields "A", "" and "B". On the last item bar is npos, so the length
            // runs past the end and substr cuts it to the remaining text. Empty items are ignored
            // when matching.
            items.push_back(included.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    if (!m_FilterFactory)
        return 0;
    // Instances gather here first, so a failed load can destroy them and leave m_Filters as it
    // was.
    std::vector<SFilterStruct> created;
    const auto destroyCreated = [&] {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            m_FilterFactory->DestroyInstance(it->filter);
    };
    const int classes = m_FilterFactory->Count();
    for (int i = 0; i < classes; ++i) {
        const std::string name = m_FilterFactory->GetName(i);
        const bool wanted = std::any_of(items.begin(), items.end(), [&](const std::string& item) {
            return !item.empty() && SameTextIgnoringCase(item, name);
        });
        if (!wanted)
            continue;
        void* instance = nullptr;
        try {
            // A nonzero code abandons the whole load and undoes the instances made so far, whereas
            // an exception below costs only the class that threw it.
            if (m_FilterFactory->CreateInstance(instance, i) != 0) {
                destroyCreated();
                return kErrFilterInit;
            }
        } catch (const std::exception& e) {
            ShowError("DiagramKit exception", LoadFailure(name) + e.what());
            continue;
        } catch (...) {
            ShowError("DiagramKit exception", LoadFailure(name));
            continue;
        }
        if (instance)
            created.push_back({static_cast<CFilter*>(instance), name, m_FilterFactory->GetType(i)});
    }
    // Filters move to m_Filters in the order of kFilterOrder, not in the order requested. Each
    // table entry claims at most one instance, and taken keeps an instance from being added twice.
    std::vector<bool> taken(created.size(), false);
    for (const char* tableName : kFilterOrder) {
        for (std::size_t k = 0; k < created.size(); ++k) {
            if (!taken[k] && created[k].name == tableName) {
                taken[k] = true;
                m_Filters.push_back(created[k]);
                break;
            }
        }
    }
    // Classes absent from the table follow the ordered ones, in factory order.
    for (std::size_t k = 0; k < created.size(); ++k)
        if (!taken[k])
            m_Filters.push_back(created[k]);
    // The trace is attached only after the list is complete, so a filter that looks for its
    // neighbours from SetTrace can find them.
    for (const SFilterStruct& f : m_Filters) {
        f.filter->SetTrace(this);
        if (dynamic_cast<CDynamicFilter*>(f.filter))
            m_HasDynamicFilters = true;
    }
    return kErrNone;
}

unsigned CTrace::GetFilterCount()
{
    return static_cast<unsigned>(m_Filters.size());
}

CFilter* CTrace::GetFilter(unsigned index)
{
    if (index >= m_Filters.size())
        PL_ASSERT_TEXT("Index<Filters.size()");
    // If the assertion returns, at() still throws std::out_of_range, so a bad index never reads
    // outside the list.
    return m_Filters.at(index).filter;
}

// Returns the first filter whose name matches regardless of case, or null when there is none. A
// null name is searched for as empty text.
CFilter* CTrace::GetFilter(const char* name)
{
    const std::string wanted = name ? name : "";
    for (const SFilterStruct& f : m_Filters)
        if (SameTextIgnoringCase(f.name, wanted))
            return f.filter;
    return nullptr;
}

void CTrace::FiltersTraceChanged()
{
    for (const SFilterStruct& f : m_Filters)
        f.filter->TraceChanged();
}

// Runs from the last filter to the first, unlike the other notifications. The same changed flag is
// handed along, so a filter sees what the ones after it in the list have set.
void CTrace::FiltersTraceMeasurementChanged(bool& changed, EMeasureParam what)
{
    for (auto it = m_Filters.rbegin(); it != m_Filters.rend(); ++it)
        it->filter->MeasurementChanged(changed, what);
}

void CTrace::FiltersDiagramChanged()
{
    for (const SFilterStruct& f : m_Filters)
        f.filter->DiagramChanged();
}

void CTrace::DrawFilter()
{
    if (m_CoorSystemType == cstLogarithmic) {
        // The renderer draws the log grid from the series' grid values.
        if (m_Series->Kind != ESeriesKind::Log)
            PL_ASSERT_TEXT("LogSeries != NULL");
    }
    if (!m_Diagram)
        return;
    for (const SFilterStruct& f : m_Filters)
        f.filter->DrawFilter();
}

// ---------------------------------------------------------------- processing

void CTrace::WriteBlock(int offset, int count, const double* x, const double* y, const double* z)
{
    if (count <= 0 || offset < 0)
        return;
    // Plain stores into the series' arrays; the block's caller tells the chart once.
    SeriesData& s = *m_Series;
    const int held = static_cast<int>(s.Count());
    int i = 0;
    const bool plainLine =
        (m_CoorSystemType == cstLinear || m_CoorSystemType == cstLogarithmic) && !m_ZeroRange;
    if (plainLine) {
        // A block without null points is copied; one with them goes point by point.
        const bool nulls = HasNaN(y, count);
        // Number of block points that land on existing ones. With 100 held, offset 90 and count 20
        // it is 10, and the other 10 are appended. An offset at or past the end gives 0.
        const int overwritten = std::clamp(held - offset, 0, count);
        if (!nulls) {
            // The guard keeps the destination pointers from being formed when offset may lie
            // beyond the arrays.
            if (overwritten > 0) {
                std::copy(x, x + overwritten, s.X.data() + offset);
                std::copy(y, y + overwritten, s.Y.data() + offset);
                std::fill(s.Null.begin() + offset, s.Null.begin() + offset + overwritten, false);
            }
            const auto rest = static_cast<std::size_t>(count - overwritten);
            s.X.insert(s.X.end(), x + overwritten, x + count);
            s.Y.insert(s.Y.end(), y + overwritten, y + count);
            // Z and Null grow by the same amount as X and Y, since the four arrays are indexed
            // together.
            s.Z.resize(s.Z.size() + rest, 0.0);
            s.Null.resize(s.Null.size() + rest, false);
            return;
        }
        double* sx = s.X.data();
        double* sy = s.Y.data();
        for (; i < overwritten; ++i) {
            // Leaves the earlier value and its null flag untouched, so a gap in the new block does
            // not erase the old point.
            if (std::isnan(y[i]))
                continue;
            const auto k = static_cast<std::size_t>(offset + i);
            sx[k] = x[i];
            sy[k] = y[i];
            s.Null[k] = false;
        }
        // Here i carries on from the overwritten part. A null point still takes a slot, with zero
        // coordinates, so that later indices stay aligned with the sweep.
        for (; i < count; ++i) {
            const bool null = std::isnan(y[i]);
            s.X.push_back(null ? 0.0 : x[i]);
            s.Y.push_back(null ? 0.0 : y[i]);
            s.Z.push_back(0.0);
            s.Null.push_back(null);
        }
        return;
    }
    // Smith, points and a zero-span line on a series of their own kind: the stores of
    // StorePoint, AppendPoint and AppendNull, without a call per point.
    const ESeriesKind kind = s.Kind;
    const bool smith = m_CoorSystemType == cstSmith && kind == ESeriesKind::Smith;
    const bool points = m_CoorSystemType == cstPoints;
    const bool zeroSpanLine = m_CoorSystemType == cstLinear || m_CoorSystemType == cstLogarithmic;
    // Kinds that do not fit the coordinate system fall through to the per-point calls at the end.
    if (smith || ((points || zeroSpanLine) && kind != ESeriesKind::Smith &&
                  kind != ESeriesKind::Digit)) {
        const int overwritten = std::clamp(held - offset, 0, count);
        const auto first = static_cast<std::size_t>(held);
        const auto rest = static_cast<std::size_t>(count - overwritten);
        // Bulk copying works only when values go in unchanged: no zero-range shift and no nulls. A
        // Smith series also needs a stimulus for each held point, or the copy would run past
        // Stimuli.
        if (!zeroSpanLine && !m_ZeroRange && !HasNaN(y, count) &&
            (!smith || s.Stimuli.size() >= first)) {
            // The response to x, the extra response (NaN without one) to y, the stimulus to
            // the Smith chart's stimuli: copied.
            const auto at = static_cast<std::size_t>(offset);
            std::copy(y, y + overwritten, s.X.data() + at);
            if (z)
                std::copy(z, z + overwritten, s.Y.data() + at);
            else
                std::fill(s.Y.data() + at, s.Y.data() + at + overwritten, kNaN);
            if (smith)
                std::copy(x, x + overwritten, s.Stimuli.data() + at);
            std::fill(s.Null.begin() + offset, s.Null.begin() + offset + overwritten, false);
            s.X.insert(s.X.end(), y + overwritten, y + count);
            if (z)
                s.Y.insert(s.Y.end(), z + overwritten, z + count);
            else
                s.Y.resize(first + rest, kNaN);
            if (smith)
                s.Stimuli.insert(s.Stimuli.end(), x + overwritten, x + count);
            s.Z.resize(first + rest, 0.0);
            s.Null.resize(first + rest, false);
            return;
        }
        // In zero range the stimulus is spread over an artificial span by point index. With width
        // 10, step 1 and value 5, index 3 gives 5 - 5 + 3 = 3.
        const double half = m_ZeroSpanWidth * 0.5;
        const double step = m_ZeroSpanStep;
        const bool zeroRange = m_ZeroRange;
        const auto spanX = [&](double value, std::size_t index) {
            return zeroRange ? value - half + static_cast<int>(index) * step : value;
        };
        for (; i < overwritten; ++i) {
            if (std::isnan(y[i]))
                continue;
            const auto k = static_cast<std::size_t>(offset + i);
            if (smith) {
                if (s.Stimuli.size() <= k) {
                    PL_ASSERT_TEXT("SmithSeries!=NULL");
                    continue;
                }
                s.Stimuli[k] = spanX(x[i], k);
            }
            s.X[k] = zeroSpanLine ? spanX(x[i], k) : y[i];
            s.Y[k] = zeroSpanLine ? y[i] : z ? z[i] : kNaN;
            s.Null[k] = false;
        }
        // Stimuli may be longer or shorter than the point arrays, so its new entries are counted
        // from its own end and not from first.
        const std::size_t firstStimulus = s.Stimuli.size();
        s.X.resize(first + rest);
        s.Y.resize(first + rest);
        s.Z.resize(first + rest, 0.0);
        s.Null.resize(first + rest, false);
        if (smith)
            s.Stimuli.resize(firstStimulus + rest);
        for (std::size_t j = 0; j < rest; ++i, ++j) {
            // The index in the whole series, not in the block, because spanX derives the position
            // from it.
            const std::size_t k = first + j;
            const bool null = std::isnan(y[i]);
            if (smith)
                s.Stimuli[firstStimulus + j] = null ? 0.0 : spanX(x[i], k);
            s.X[k] = null ? 0.0 : zeroSpanLine ? spanX(x[i], k) : y[i];
            s.Y[k] = null ? 0.0 : zeroSpanLine ? y[i] : z ? z[i] : kNaN;
            if (null)
                s.Null[k] = true;
        }
        return;
    }
    // Both loops share i: the first stops where the series ends, and the second appends from
    // there.
    for (; i < count && offset + i < held; ++i)
        StorePoint(offset + i, x[i], y[i], z ? z[i] : kNaN);
    for (; i < count; ++i) {
        if (std::isnan(y[i]))
            AppendNull();
        else
            AppendPoint(x[i], y[i], z ? z[i] : kNaN);
    }
}

// Takes one block of a sweep of size points. The caller keeps ownership of the arrays, but must
// free whatever x, y and z point to afterwards, as a dynamic filter may change the pointers.
void CTrace::ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                         double*& y, double*& z)
{
    // A block that leaves its sweep partly in: readers of whole sweeps keep the last complete
    // one until this sweep ends.
    if (static_cast<long long>(offset) + count >= size)
        m_HeldSweep = SHeldSweep();
    else
        HoldWholeSweep();
    // A block continues the sweep only if the size is unchanged, no restart is asked for and it
    // begins where the last one ended. An m_FullSweepOffset of -1 means nothing has been received
    // yet. "Math" traces may send blocks at any offset.
    const bool continues = static_cast<int>(SrcSize()) == size && !restart &&
                           m_FullSweepOffset != -1 &&
                           (offset == m_SrcOffset || GetTraceType() == "Math");
    if (!continues) {
        restart = true;
        if (size < 0) {
            PL_ASSERT_TEXT("Size >= 0");
            return;
        }
        if (static_cast<int>(SrcSize()) != size) {
            m_SrcPoints.resize(static_cast<std::size_t>(size), SDPoint{0.0, 0.0, 0.0});
            // The span is divided into size - 1 intervals: 11 points over a width of 10 give a
            // step of 1. Fewer than two points would divide by zero or less, so the step is 0.
            if (ZeroRange() || m_ZeroSpanData)
                m_ZeroSpanStep = size < 2 ? 0.0 : m_ZeroSpanWidth / (size - 1);
        }
        m_Series->Clear();
        m_SrcOffset = offset;
        m_FullSweepOffset = offset;
        m_SrcFilled = 0;
        // Null points fill the places before the block so that series indices match sweep offsets.
        // A first block at offset 5 is preceded by five nulls.
        for (int i = 0; i < offset && i < size; ++i)
            AppendNull();
    }
    if (static_cast<long long>(count) + offset > size)
        PL_ASSERT_TEXT("Cnt + Offset <= Size");
    // A block outside the ring is dropped; one that runs past its end is cut at the end.
    if (offset < 0 || count < 0 || offset >= size) {
        SeriesChanged();
        return;
    }
    // With size 201, offset 150 and count 100, only 51 points are kept.
    if (count > size - offset)
        count = size - offset;
    // Taken from the ring before the filters run, so it stays the raw sweep length even if they
    // change size.
    const int ringSize = static_cast<int>(SrcSize());
    m_HasExtraResponse = z != nullptr;
    // The position where the next block is expected, wrapped at the ring's end: 150 plus 51 points
    // in a ring of 201 gives 0.
    m_SrcOffset =
        ringSize ? static_cast<int>((static_cast<long long>(count) + m_SrcOffset) % ringSize) : 0;
    // One pass over the ring's points.
    SDPoint* ring = m_SrcPoints.data() + offset;
    if (z) {
        for (int i = 0; i < count; ++i)
            ring[i] = SDPoint{x[i], y[i], z[i]};
    } else {
        // The old z stays in the ring, but m_HasExtraResponse is now false, so a replay does not
        // read it.
        for (int i = 0; i < count; ++i) {
            ring[i].x = x[i];
            ring[i].y = y[i];
        }
    }
    // When the count reaches the ring size exactly, the next write position is also the oldest
    // point, and a replay starts there. In a ring of 201 first written at 50, that position comes
    // back to 50.
    if (m_SrcFilled < ringSize) {
        m_SrcFilled += count;
        if (m_SrcFilled == ringSize)
            m_FullSweepOffset = m_SrcOffset;
    }

    // Runs after the raw points are stored, so a replay never filters data that was already
    // filtered. From here on the block arguments are the filters' own results.
    ProcessDynFilters(restart, size, offset, count, x, y, z);

    // A one-point sweep is shown as a digital readout. Once the sweep has more points again, the
    // saved coordinate system is put back.
    if (size == 1 && m_CoorSystemType != cstDigital) {
        SetCoorSystemType(cstDigital);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    } else if (size > 1 && m_CoorSystemType == cstDigital) {
        const auto saved = static_cast<ECoorSystemType>(m_SavedCoorSystemType);
        m_SavedCoorSystemType = kNoSavedCoorSystem;
        SetCoorSystemType(saved);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    }
    // A dynamic filter can set restart itself, so the series may need clearing even when the block
    // continued its sweep.
    if (restart)
        m_Series->Clear();
    if (m_FastLinePending && IsFastLine())
        m_FastLinePending = false;
    // Fast line is switched off while the ring is partly filled or the series is empty, unless the
    // sweep began at offset 0. The pending flag remembers to turn it on again.
    if (IsFastLine() && (m_SrcFilled != ringSize || Count() == 0) && m_FullSweepOffset != 0) {
        SetFastLine(false);
        m_FastLinePending = true;
    }
    // Repeats the padding after a clear, this time with the offset left by the filters.
    if (Count() == 0)
        for (int i = 0; i < offset && i < size; ++i)
            AppendNull();
    // Fast line returns only when the ring is full, the series holds as many points as the ring
    // and this block reaches the sweep's end.
    if (m_FastLinePending && m_SrcFilled == ringSize && count != 0 &&
        static_cast<int>(Count()) == ringSize && offset + count >= ringSize) {
        SetFastLine(true);
        m_FastLinePending = false;
    }
    // The middle of the artificial span: width 10 from a minimum of 0 gives 5.
    if (ZeroRange()) {
        m_ZeroSpanValue = m_ZeroSpanWidth * 0.5 + MinScaleValue_X;
        m_ZeroSpanData = true;
    }
    WriteBlock(offset, count, x, y, z);
    SeriesChanged();
    // Static filters need the block to be in the series already, since they receive only its
    // position and not the arrays.
    ProcessStaticFilters(restart, size, offset, count);
    if (static_cast<long long>(offset) + count >= size)
        NotifySweepEnded();
}

// Runs the dynamic filters over the block, passing stimulus range, quantities and digits through a
// property list they may edit. What they leave there then sets the stimulus unit, range and axis.
// Without dynamic filters the initial values are applied directly.
void CTrace::ProcessDynFilters(bool& restart, int& size, int& offset, int& count, double*& x,
                               double*& y, double*& z)
{
    std::string stimulusQuantity = GetSrcQuantity(dvtStimulus);
    double stimulusStart = GetStimulusStart();
    double stimulusStop = GetStimulusStop();
    double extraFraction = 6.0;
    double accumulated = 0.0;
    if (m_HasDynamicFilters) {
        // A filter can cause a nested run of this method. The nested run gets a list of its own,
        // since clearing the shared one would wipe the properties the outer run still has to read.
        std::optional<CPropertiesList> own;
        if (m_BlockPropertiesBusy)
            own.emplace();
        CPropertiesList& properties = own ? *own : m_BlockProperties;
        const bool outer = !own;
        m_BlockPropertiesBusy = true;
        // Clears the busy flag however the block is left, but only for the run that took the
        // shared list. A nested run must not release it early.
        struct SRelease {
            bool& busy;
            bool outer;
            ~SRelease()
            {
                if (outer)
                    busy = false;
            }
        } release{m_BlockPropertiesBusy, outer};
        properties.Clear();
        properties.SetStringProperty(kBlockExtraResponseQuantity,
                                     GetSrcQuantity(dvtExtraResponse).c_str());
        properties.SetStringProperty(kBlockResponseQuantity, GetSrcQuantity(dvtResponse).c_str());
        properties.SetStringProperty(kBlockStimulusQuantity, stimulusQuantity.c_str());
        properties.SetDoubleProperty(kBlockStimulusStart, stimulusStart);
        properties.SetDoubleProperty(kBlockStimulusStop, stimulusStop);
        properties.SetDoubleProperty(kBlockResponseFraction, 6.0);
        properties.SetDoubleProperty(kBlockExtraResponseFraction, extraFraction);
        properties.SetDoubleProperty(kBlockAccumulatedData, accumulated);
        const SFiltersRunning running(*this);
        for (const SFilterStruct& f : m_Filters) {
            auto* dynamic = dynamic_cast<CDynamicFilter*>(f.filter);
            if (!dynamic)
                continue;
            // An exception is reported and the next filter still runs. Changes the failed filter
            // had already made to the arguments or properties remain in force.
            try {
                dynamic->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
            } catch (const std::exception& e) {
                ShowError("Ошибка", FormatPlaceholders(
                                        "Исключение в функции ProcessDataEx фильтр \"%0\":\r\n%1",
                                        ClassName(*dynamic).c_str(), e.what()));
            } catch (...) {
                ShowError("Ошибка",
                          FormatPlaceholders(
                              "Неизвестное исключение в функции ProcessDataEx фильтра \"%0\"",
                              ClassName(*dynamic).c_str()));
            }
        }
        stimulusQuantity = properties.GetStringProperty(kBlockStimulusQuantity);
        stimulusStart = properties.GetDoubleProperty(kBlockStimulusStart);
        stimulusStop = properties.GetDoubleProperty(kBlockStimulusStop);
        extraFraction = properties.GetDoubleProperty(kBlockExtraResponseFraction);
        accumulated = properties.GetDoubleProperty(kBlockAccumulatedData);
    }
    MeasurementInterface* m = Measurement();
    bool needOwnAxis = false;
    // A trace whose stimulus quantity no longer matches its measurement cannot share the common
    // axis. If it matches, a memory trace keeps its present setting and other traces go back to
    // the shared axis.
    if (m) {
        if (stimulusQuantity != m->GetStimulusQuantity())
            needOwnAxis = true;
        else if (IsMemoryTrace())
            needOwnAxis = GetOwnHorizAxis();
    }
    // The units first: the range's optimal values and the axis title are worked out in them.
    SetQuantity(dvtStimulus, stimulusQuantity.c_str());
    // GetOwnHorizAxis still gives the previous state here because the new one is set further down,
    // so a trace leaving its own axis gets its range updated too.
    if ((needOwnAxis || GetOwnHorizAxis()) && SetStimulusRange(stimulusStart, stimulusStop))
        Update();
    // Truncated, so 6.9 gives 6, and limited first so that a huge value from a filter still fits
    // an int.
    m_FractionSize[2] = static_cast<int>(std::clamp(std::trunc(extraFraction), -1e9, 1e9));
    SetOwnHorizAxis(needOwnAxis);
    m_HasAccumulatedData = accumulated > 0.0;
}

// Runs each filter over a block already in the series, then refreshes the markers. Dynamic filters
// are called as well, through Process.
void CTrace::ProcessStaticFilters(bool restart, int size, int offset, int count)
{
    {
        // The guard ends with this inner block, before the markers are updated.
        const SFiltersRunning running(*this);
        for (const SFilterStruct& f : m_Filters)
            f.filter->Process(restart, size, offset, count);
    }
    // An empty block without a restart changed nothing the markers could show.
    if (count <= 0 && !restart)
        return;
    IMarkersManager* markers = m_Diagram ? m_Diagram->GetMarkers() : nullptr;
    if (!markers || m_UpdateBlocked)
        return;
    markers->Update(this);
    // Statistics are refreshed only by the block that ends the sweep, not by partial ones.
    if (size == offset + count)
        markers->UpdateStat(this, restart);
}

// Deleting the trace from inside a filter would destroy the list being walked, so during a run the
// request is only noted and DeleteIfPending carries it out. The trace must be on the heap, and
// callers must not use it after this call.
void CTrace::DeleteWhenIdle()
{
    if (FiltersRunning())
        m_DeletePending = true;
    else
        delete this;
}

// Returns true when the trace has just been destroyed. The caller must then return without
// touching any member.
bool CTrace::DeleteIfPending()
{
    if (!m_DeletePending || FiltersRunning())
        return false;
    delete this;
    return true;
}

// Applies changed filter settings. Without reprocess the series is emptied and the filters are
// told to restart on an empty block; with it, the stored raw points go through the filters again.
void CTrace::FilterParametersUpdated(bool reprocess)
{
    const int ringSize = static_cast<int>(SrcSize());
    if (!reprocess) {
        bool restart = true;
        int size = ringSize, offset = 0, count = 0;
        double *x = nullptr, *y = nullptr, *z = nullptr;
        ProcessDynFilters(restart, size, offset, count, x, y, z);
        // The filters got the pointers by reference, so arrays they put there are freed here. They
        // have to come from new[].
        delete[] x;
        delete[] y;
        delete[] z;
        m_Series->Clear();
        SeriesChanged();
        if (GetVisible())
            ProcessStaticFilters(restart, size, offset, count);
    } else if (m_FullSweepOffset != -1 && ringSize != 0) {
        // Counts replay depth and lowers it again even if a filter throws.
        struct SReplay {
            int& depth;
            explicit SReplay(int& d) : depth(d) { ++depth; }
            ~SReplay() { --depth; }
            SReplay(const SReplay&) = delete;
            SReplay& operator=(const SReplay&) = delete;
        } replay(m_Replaying);
        // Both passes stay inside the ring: the oldest point to the end, then from the start
        // (the first points once more when more than a sweep was received).
        const int oldest = std::clamp(m_FullSweepOffset, 0, ringSize);
        // With 201 points, oldest 50 and 201 filled, the passes are 151 points from 50 and 50
        // points from 0. With only 120 filled, the first pass takes them and the second has
        // nothing to do.
        const int first = std::min(ringSize - oldest, m_SrcFilled);
        const int passes[2][2] = {{oldest, first},
                                  {0, std::min(m_SrcFilled - first, ringSize)}};
        for (int pass = 0; pass < 2; ++pass) {
            // Only the first pass restarts. A restart in the second would clear what the first had
            // just written.
            bool restart = pass == 0;
            int size = ringSize;
            int offset = passes[pass][0];
            int count = passes[pass][1];
            if (count < 0) {
                PL_ASSERT_TEXT("Cnt>=0");
                continue;
            }
            if (count == 0)
                continue;
            // The filters work on copies, because they may alter the arrays while the ring has to
            // stay raw.
            double* x = new double[static_cast<std::size_t>(count)];
            double* y = new double[static_cast<std::size_t>(count)];
            double* z = m_HasExtraResponse ? new double[static_cast<std::size_t>(count)] : nullptr;
            const SDPoint* ring = m_SrcPoints.data() + offset;
            for (int i = 0; i < count; ++i) {
                x[i] = ring[i].x;
                y[i] = ring[i].y;
                if (z)
                    z[i] = ring[i].z;
            }
            ProcessDynFilters(restart, size, offset, count, x, y, z);
            if (restart)
                m_Series->Clear();
            // When the first pass starts at 50, fifty nulls go in first, and the second pass then
            // overwrites them from offset 0.
            if (Count() == 0)
                for (int i = 0; i < offset; ++i)
                    AppendNull();
            WriteBlock(offset, count, x, y, z);
            SeriesChanged();
            delete[] x;
            delete[] y;
            delete[] z;
            if (GetVisible())
                ProcessStaticFilters(restart, size, offset, count);
        }
    }
    if (m_Diagram)
        Update();
}

void CTrace::NotifySweepEnded()
{
    if (m_SweepEnded)
        m_SweepEnded();
    if (m_Automation)
        m_Automation->FireSweepEnded();
}

// Replaces the previous handler. An empty function turns the callback off, as NotifySweepEnded
// tests it before calling.
void CTrace::SetSweepEndedHandler(std::function<void()> handler)
{
    m_SweepEnded = std::move(handler);
}

bool CTrace::StimulusIsFrequency(const std::string& quantity)
{
    const std::size_t first = quantity.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? std::string() : quantity.substr(first);
    return trimmed.find_first_of("Hz") != std::string::npos;
}

// Writes one row per point: stimulus, response and, for a Smith chart, the extra response. The
// text after the last dot, compared with case, selects the format, so "a.b.csv" is saved as CSV.
int CTrace::SaveDataToFile(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    const std::size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const bool smith = m_CoorSystemType == cstSmith;
    const unsigned rows = Count();
    CDoubleMatrix table;
    table.SetSize(smith ? 3 : 2, rows);
    const bool hz = StimulusIsFrequency(GetQuantity(dvtStimulus));
    MeasurementInterface* m = Measurement();
    // Undoes the multiplier that CallbackData applied to the stimulus. With a multiplier of 1000,
    // a stored 1500 is written as 1.5. Other extensions keep the stored value.
    const double divisor =
        hz && extension == "trc" && m ? static_cast<double>(m->GetStimulusMultiplier()) : 1.0;
    const int extraFraction = PLCore::GetUnitsFractionSize(GetQuantity(dvtExtraResponse));
    for (unsigned i = 0; i < rows; ++i) {
        const double x = Value(dvtStimulus, i, false);
        // Values on the hz branch are written unrounded, while others are rounded to the digits
        // set for the stimulus.
        table.SetValue(0, i, hz ? x / divisor
                                : PLCore::round_to(x, -GetFractionSize(dvtStimulus),
                                                   PLCore::drmNearest));
        table.SetValue(1, i, PLCore::round_to(Value(dvtResponse, i, false),
                                              -GetFractionSize(dvtResponse), PLCore::drmNearest));
        if (smith)
            table.SetValue(2, i, PLCore::round_to(Value(dvtExtraResponse, i, false), -extraFraction,
                                                  PLCore::drmNearest));
    }
    return PLCore::SaveCustomMatrixToFile(&table, name.c_str(), nullptr,
                                          extension == "csv" ? PLCore::mfCsv : 0);
}

Platform::IDispatch* CTrace::GetAutomationInterface()
{
    return AutomationDispatch(m_Automation, [this] { return Platform::MakeObject<TTrace_COMImpl>(this); });
}

void CTrace::PrepareMenu(IMenuBuilder& menu)
{
    // The page list is built once and reused for as long as it is not empty. Without a diagram, or
    // with no matching page, the search is repeated at the next call.
    if (m_MenuPages.empty() && m_Diagram) {
        const std::string traceType = Platform::Translate(DIAGRAMKIT_DOMAIN, "Трасса");
        std::vector<ITraceMenuPage*> pages;
        for (int i = 0; i < m_Diagram->GetMenuPageCount(); ++i) {
            ITraceMenuPage* page = m_Diagram->GetMenuPage(i);
            if (page && page->GetType() == traceType)
                pages.push_back(page);
        }
        static const char* const kOrder[] = {
            "Scale",    "Main",        "Display format", "Averaging",    "Phase delay",
            "Gating",   "Time domain", "Smoothing",      "Accumulation", "Trend",
            "Limiting", "Statistics",  "Phase noise",    "Static trace"};
        for (const char* name : kOrder) {
            const auto it = std::find_if(pages.begin(), pages.end(), [name](ITraceMenuPage* p) {
                return p->GetName() == name;
            });
            if (it != pages.end()) {
                m_MenuPages.push_back(*it);
                // Removing the page keeps it from being listed twice and leaves in pages only
                // those not named in kOrder, which are appended after the loop in the diagram's
                // order.
                pages.erase(it);
            }
        }
        m_MenuPages.insert(m_MenuPages.end(), pages.begin(), pages.end());
    }
    for (ITraceMenuPage* page : m_MenuPages)
        page->PrepareMenu(menu);
}

// Copies appearance, scale and measurement from the source, but not its points. Updates are
// blocked while the setters run, so the trace is refreshed once at the end and not after each
// step.
void CTrace::Assign(CTrace* source)
{
    if (!source)
        return;
    m_UpdateBlocked = true;
    SetName(source->GetName());
    SetColor(source->GetColor());
    // A source without a measurement leaves this trace's own one in place.
    if (MeasurementInterface* m = source->Measurement())
        SetMeasurement(m);
    SetScale(source->GetScaleRef(), source->GetScaleDiv());
    SetRefPosition(source->GetRefPosition());
    SetLineWidth(source->GetLineWidth());
    SetLineStyle(source->GetLineStyle());
    m_UpdateBlocked = false;
    Update();
}

} // namespace DiagramKit
