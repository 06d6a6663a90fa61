#ifndef COUNTINGVIEW_H
#define COUNTINGVIEW_H

// A flame view of this class that counts the frames it completes, whether
// it shows them itself, hands them on, or never gets to show them at all
// (a frame completed in the loop turn that ends the program).
template<typename View>
class CountingView : public View
{
public:
    int completed = 0;

protected:
    void showCompleteFrame() override
    {
        ++completed;
        View::showCompleteFrame();
    }
};

#endif // COUNTINGVIEW_H
